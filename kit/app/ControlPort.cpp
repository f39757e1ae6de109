// The control socket, its directory checks, and signals as quit requests.
#include "ControlPort.h"

#include "Handler.h"
#include "Looper.h"
#include "LooperIdle.h"
#include "Message.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

namespace kit {

namespace {

const size_t kMaxPeers = 16;
const int kRetryAcceptMs = 250;   // out of descriptors, with none of ours to free

using Clock = std::chrono::steady_clock;

class UniqueFd {
public:
	explicit UniqueFd(int fd) : fd(fd) {}
	~UniqueFd()
	{
		if (fd >= 0)
			close(fd);
	}
	UniqueFd(const UniqueFd&) = delete;
	UniqueFd& operator=(const UniqueFd&) = delete;
	int get() const { return fd; }

private:
	int fd;
};

uint32 FrameLength(const uint8* header)
{
	return uint32(header[0]) | uint32(header[1]) << 8 | uint32(header[2]) << 16
		| uint32(header[3]) << 24;
}
const char* kDirectoryName = "corvane-dock";

// Only what names a file safely: letters, digits, '.', '-' and '_'.
std::string Sanitise(const std::string& text)
{
	// Never empty, never a dot file.
	std::string out = text.empty() || text[0] == '.' ? "_" : "";
	for (char c : text) {
		bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
			|| c == '.' || c == '-' || c == '_';
		out.push_back(plain ? c : '_');
	}
	return out;
}

// ":0.0", "unix:0" and ":0" are the same display: the screen number and the
// local transport's name are dropped.
std::string DisplayKey(const std::string& display)
{
	std::string key = display;
	size_t colon = key.rfind(':');
	size_t dot = key.rfind('.');
	if (colon != std::string::npos && dot != std::string::npos && dot > colon)
		key.erase(dot);
	if (colon == 4 && key.compare(0, 4, "unix") == 0)
		key.erase(0, 4);
	return Sanitise(key);
}

// A directory of ours that nobody else can enter; made when `create`.
bool PrivateDirectory(const std::string& dir, bool create, std::string* error)
{
	if (create && mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
		*error = dir + ": " + strerror(errno);
		return false;
	}
	struct stat st;
	if (lstat(dir.c_str(), &st) != 0) {
		*error = dir + ": " + strerror(errno);
		return false;
	}
	if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0) {
		*error = dir + ": not a directory of this user with mode 0700";
		return false;
	}
	return true;
}

bool WriteAll(int fd, const uint8* data, size_t size)
{
	while (size > 0) {
		ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		data += n;
		size -= (size_t)n;
	}
	return true;
}

bool FillAddress(const std::string& path, sockaddr_un* address)
{
	memset(address, 0, sizeof(*address));
	address->sun_family = AF_UNIX;
	if (path.size() + 1 > sizeof(address->sun_path))
		return false;
	memcpy(address->sun_path, path.c_str(), path.size() + 1);
	return true;
}

// Our helper threads never take SIGINT or SIGTERM: the handler runs on a
// thread that is free to, and a thread blocked in a read of its own never
// holds a signal back.
template<typename F>
std::thread ThreadWithoutQuitSignals(F body)
{
	sigset_t quit, previous;
	sigemptyset(&quit);
	sigaddset(&quit, SIGINT);
	sigaddset(&quit, SIGTERM);
	pthread_sigmask(SIG_BLOCK, &quit, &previous);
	std::thread thread(body);
	pthread_sigmask(SIG_SETMASK, &previous, NULL);
	return thread;
}

bool PeerIsUs(int fd)
{
	ucred credentials;
	socklen_t length = sizeof(credentials);
	if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
		|| length != sizeof(credentials))
		return false;
	return credentials.uid == getuid();
}

}  // namespace

bool ControlSocketPath(const char* signature, const std::string& display, std::string* path,
	std::string* error)
{
	std::string base;
	const char* runtime = getenv("XDG_RUNTIME_DIR");
	if (runtime != NULL && runtime[0] == '/') {
		base = runtime;
		if (!PrivateDirectory(base, false, error))
			return false;
	} else {
		base = "/tmp/corvane-dock-" + std::to_string(getuid());
		if (!PrivateDirectory(base, true, error))
			return false;
	}
	std::string dir = base + "/" + kDirectoryName;
	if (!PrivateDirectory(dir, true, error))
		return false;
	*path = dir + "/" + Sanitise(signature != NULL ? signature : "") + "@" + DisplayKey(display);
	sockaddr_un address;
	if (!FillAddress(*path, &address)) {
		*error = *path + ": path too long for a socket";
		return false;
	}
	return true;
}

void RaiseDescriptorLimit()
{
	rlimit limit;
	if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
		return;
	limit.rlim_cur = limit.rlim_max;
	setrlimit(RLIMIT_NOFILE, &limit);
}

status_t SendToControlSocket(const std::string& path, const BMessage& message,
	std::string* reason)
{
	std::string ignored;
	if (reason == NULL)
		reason = &ignored;
	sockaddr_un address;
	std::vector<uint8> body = message.Flatten();
	if (!FillAddress(path, &address) || body.size() > kMaxFrame) {
		*reason = "the message cannot be sent";
		return B_BAD_VALUE;
	}
	auto deadline = Clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
	UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
	if (fd.get() < 0) {
		*reason = strerror(errno);
		return B_ERROR;
	}
	// A full backlog would block connect and send for good: bounded here.
	timeval bound = {kAnswerTimeoutMs / 1000, (kAnswerTimeoutMs % 1000) * 1000};
	setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof(bound));
	if (connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
		if (errno == EAGAIN || errno == EINPROGRESS) {
			*reason = "the port takes no connection";
			return B_TIMED_OUT;
		}
		*reason = strerror(errno);
		return B_BAD_PORT_ID;
	}
	uint8 header[4];
	for (int i = 0; i < 4; i++)
		header[i] = uint8(body.size() >> (8 * i));
	if (!WriteAll(fd.get(), header, 4) || !WriteAll(fd.get(), body.data(), body.size())) {
		bool late = errno == EAGAIN;
		*reason = late ? "the port takes nothing" : "the port closed the connection";
		return late ? B_TIMED_OUT : B_ERROR;
	}
	std::vector<uint8> answer;
	while (answer.size() < 4 || answer.size() < 4 + FrameLength(answer.data())) {
		int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
			deadline - Clock::now()).count());
		pollfd pfd = {fd.get(), POLLIN, 0};
		int ready = left > 0 ? poll(&pfd, 1, left) : 0;
		if (ready < 0 && errno == EINTR)
			continue;
		if (ready == 0) {
			*reason = "no answer";
			return B_TIMED_OUT;
		}
		uint8 chunk[4096];
		ssize_t n = ready > 0 ? read(fd.get(), chunk, sizeof(chunk)) : -1;
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0) {
			*reason = "the port closed the connection without an answer";
			return B_ERROR;
		}
		answer.insert(answer.end(), chunk, chunk + n);
		if (answer.size() >= 4 && FrameLength(answer.data()) > kMaxFrame)
			break;
	}
	BMessage reply;
	int32 status;
	const char* text;
	if (FrameLength(answer.data()) > kMaxFrame
		|| reply.Unflatten(answer.data() + 4, FrameLength(answer.data())) != B_OK
		|| reply.what != kControlAnswer || reply.FindInt32("status", &status) != B_OK
		|| reply.FindString("reason", &text) != B_OK) {
		*reason = "the answer makes no sense";
		return B_ERROR;
	}
	*reason = text;
	return status;
}

// Runs on the application's thread, after every message posted before it.
class ControlPort::Handled : public BHandler {
public:
	explicit Handled(ControlPort* port) : BHandler("control port"), port(port) {}

	void MessageReceived(BMessage* message) override
	{
		int64 ticket;
		if (message->what == kControlAnswer && message->FindInt64("ticket", &ticket) == B_OK)
			port->Done(uint64(ticket), B_OK);
	}

private:
	ControlPort* port;
};

// Answers sync requests on a thread of its own: the idle wait may take as
// long as the application is busy, and neither it nor the port may block.
// Requests that arrive while a wait runs are answered by the next one, which
// starts after them.
class ControlPort::SyncWaiter {
public:
	explicit SyncWaiter(ControlPort* port) : port(port) {}

	~SyncWaiter()
	{
		{
			std::lock_guard<std::mutex> guard(mutex);
			stopping = true;
		}
		changed.notify_all();
		if (thread.joinable())
			thread.join();
	}

	void Ask(uint64 ticket)
	{
		{
			std::lock_guard<std::mutex> guard(mutex);
			pending.push_back(ticket);
			if (!thread.joinable())
				thread = ThreadWithoutQuitSignals([this] { Run(); });
		}
		changed.notify_all();
	}

private:
	// Short slices, so that closing the port never waits for a long one.
	static constexpr bigtime_t kSlice = 100000;

	void Run()
	{
		std::unique_lock<std::mutex> guard(mutex);
		while (true) {
			changed.wait(guard, [this] { return stopping || !pending.empty(); });
			if (stopping)
				return;
			std::vector<uint64> asked;
			asked.swap(pending);
			guard.unlock();
			status_t status = Wait();
			for (uint64 ticket : asked)
				port->Done(ticket, status);
			guard.lock();
		}
	}

	// Answered before the sender gives up, whatever happens.
	status_t Wait()
	{
		auto deadline = Clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs * 4 / 5);
		while (Clock::now() < deadline) {
			if (kit::WaitForIdle(kSlice))
				return B_OK;
			std::lock_guard<std::mutex> guard(mutex);
			if (stopping)
				return B_NOT_ALLOWED;
		}
		return B_TIMED_OUT;
	}

	ControlPort* port;
	std::mutex mutex;
	std::condition_variable changed;
	std::vector<uint64> pending;   // under mutex
	bool stopping = false;         // under mutex
	std::thread thread;
};

ControlPort::ControlPort() : syncWaiter(std::make_unique<SyncWaiter>(this)) {}

std::unique_ptr<ControlPort> ControlPort::Open(const char* signature, const std::string& display,
	BLooper* application, Outcome* outcome, std::string* error)
{
	*outcome = kFailed;
	std::unique_ptr<ControlPort> port(new ControlPort);
	if (!ControlSocketPath(signature, display, &port->path, error))
		return nullptr;
	sockaddr_un address;
	FillAddress(port->path, &address);
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
	if (fd < 0) {
		*error = strerror(errno);
		return nullptr;
	}
	port->listenFd = fd;
	for (int attempt = 0; attempt < 2; attempt++) {
		mode_t previous = umask(0177);
		int bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
		umask(previous);
		if (bound == 0)
			break;
		if (errno != EADDRINUSE || attempt == 1) {
			*error = port->path + ": " + strerror(errno);
			return nullptr;
		}
		struct stat st;
		if (lstat(port->path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != getuid()) {
			*error = port->path + ": exists and is not a socket of this user; left alone";
			return nullptr;
		}
		// Somebody listens, even one too busy to answer: it runs.
		if (SendToControlSocket(port->path, BMessage()) != B_BAD_PORT_ID) {
			*outcome = kOtherRunning;
			return nullptr;
		}
		// Nobody listens: a dock that crashed left it behind.
		unlink(port->path.c_str());
	}
	chmod(port->path.c_str(), 0600);
	struct stat st;
	if (listen(fd, 8) != 0 || stat(port->path.c_str(), &st) != 0) {
		*error = port->path + ": " + strerror(errno);
		unlink(port->path.c_str());
		return nullptr;
	}
	port->device = st.st_dev;
	port->inode = st.st_ino;
	int wake[2];
	if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
		*error = strerror(errno);
		unlink(port->path.c_str());
		return nullptr;
	}
	port->wakeRead = wake[0];
	port->wakeWrite = wake[1];
	port->doneFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	if (port->doneFd < 0) {
		*error = strerror(errno);
		unlink(port->path.c_str());
		return nullptr;
	}
	port->application = application;
	port->target = BMessenger(application);
	port->handled = std::make_unique<Handled>(port.get());
	if (application->Lock()) {
		application->AddHandler(port->handled.get());
		application->Unlock();
	}
	port->handledTarget = BMessenger(port->handled.get(), application);
	ControlPort* serving = port.get();
	port->thread = ThreadWithoutQuitSignals([serving] { serving->Serve(); });
	*outcome = kOpened;
	return port;
}

ControlPort::~ControlPort()
{
	if (thread.joinable()) {
		char byte = 'q';
		ssize_t ignored = write(wakeWrite, &byte, 1);
		(void)ignored;
		thread.join();
	}
	// Before the port goes: the waiter settles tickets with it.
	syncWaiter.reset();
	if (handled && application != nullptr && application->Lock()) {
		application->RemoveHandler(handled.get());
		application->Unlock();
	}
	struct stat st;
	// Only our own socket goes: a newer dock may have replaced it.
	if (!path.empty() && stat(path.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode)
		unlink(path.c_str());
	for (int fd : {listenFd, wakeRead, wakeWrite, doneFd}) {
		if (fd >= 0)
			close(fd);
	}
}

void ControlPort::Done(uint64 ticket, status_t status)
{
	{
		std::lock_guard<std::mutex> guard(doneMutex);
		done.emplace_back(ticket, status);
	}
	uint64 one = 1;
	ssize_t ignored = write(doneFd, &one, sizeof(one));
	(void)ignored;
}

void ControlPort::Serve()
{
	struct Peer {
		std::vector<uint8> buffer;
		Clock::time_point deadline;
		uint64 ticket = 0;     // handed to the application, waiting for it
		bool spare = false;    // accepted in place of the spare descriptor
	};
	std::map<int, Peer> peers;
	std::map<uint64, int> waiting;   // ticket to peer
	uint64 lastTicket = 0;
	// Kept to accept with when the process is out of descriptors, so that a
	// pending connection is taken off the backlog instead of waking us for ever.
	int spare = open("/dev/null", O_RDONLY | O_CLOEXEC);
	Clock::time_point listenAgain{};   // after a failed accept, not before
	bool toldLimit = false;

	auto drop = [&](int fd) {
		auto found = peers.find(fd);
		if (found == peers.end())
			return;
		close(fd);
		if (found->second.ticket != 0)
			waiting.erase(found->second.ticket);
		peers.erase(found);
		// A descriptor is free again: listen at once.
		listenAgain = Clock::time_point{};
	};
	auto answer = [&](int fd, status_t status, const char* reason) {
		BMessage reply(kControlAnswer);
		reply.AddInt32("status", status);
		reply.AddString("reason", reason);
		std::vector<uint8> body = reply.Flatten();
		std::vector<uint8> frame(4);
		for (int i = 0; i < 4; i++)
			frame[i] = uint8(body.size() >> (8 * i));
		frame.insert(frame.end(), body.begin(), body.end());
		// Small, and the peer's buffer is empty: one send, never a wait.
		ssize_t ignored = send(fd, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
		(void)ignored;
		drop(fd);
	};
	auto accept = [&](Clock::time_point now) {
		bool usedSpare = false;
		int peer = accept4(listenFd, NULL, NULL, SOCK_CLOEXEC | SOCK_NONBLOCK);
		if (peer < 0 && (errno == EMFILE || errno == ENFILE)) {
			if (!toldLimit) {
				toldLimit = true;
				rlimit limit;
				getrlimit(RLIMIT_NOFILE, &limit);
				fprintf(stderr, "%s: out of file descriptors (limit %llu); control connections "
					"wait until some are free\n", program_invocation_short_name,
					(unsigned long long)limit.rlim_cur);
			}
			if (spare >= 0) {
				close(spare);
				spare = -1;
				peer = accept4(listenFd, NULL, NULL, SOCK_CLOEXEC | SOCK_NONBLOCK);
				usedSpare = peer >= 0;
			}
		}
		if (peer < 0) {
			// Out of descriptors or memory: the connection waits in the backlog
			// while we sleep, until a peer of ours goes or a while has passed.
			if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
				listenAgain = now + std::chrono::milliseconds(kRetryAcceptMs);
			return;
		}
		if (!PeerIsUs(peer)) {
			close(peer);
			return;
		}
		Peer& added = peers[peer];
		added.deadline = now + std::chrono::milliseconds(kFrameDeadlineMs);
		added.spare = usedSpare;
	};
	// A whole frame from `fd`: handed on, or answered with why not.
	auto command = [&](int fd, Peer& peer, const uint8* data, uint32 length, Clock::time_point now) {
		BMessage message;
		if (message.Unflatten(data, length) != B_OK) {
			drop(fd);
			return;
		}
		// An empty message is a probe: somebody checking that we run.
		if (message.what == 0) {
			answer(fd, B_OK, "running");
			return;
		}
		if (message.what == kControlAnswer) {
			answer(fd, B_BAD_VALUE, "not a command");
			return;
		}
		uint64 ticket = ++lastTicket;
		if (message.what == kControlSync) {
			peer.ticket = ticket;
			peer.buffer.clear();
			peer.deadline = now + std::chrono::milliseconds(kAnswerTimeoutMs);
			waiting[ticket] = fd;
			syncWaiter->Ask(ticket);
			return;
		}
		BMessage handledNote(kControlAnswer);
		handledNote.AddInt64("ticket", int64(ticket));
		// Behind the command in the application's queue: handled when this is.
		if (target.SendMessage(&message) != B_OK || handledTarget.SendMessage(&handledNote) != B_OK) {
			answer(fd, B_NOT_ALLOWED, "the application is quitting");
			return;
		}
		peer.ticket = ticket;
		peer.buffer.clear();
		peer.deadline = now + std::chrono::milliseconds(kHandleDeadlineMs);
		waiting[ticket] = fd;
	};

	while (true) {
		Clock::time_point now = Clock::now();
		if (spare < 0 && std::none_of(peers.begin(), peers.end(),
				[](const auto& p) { return p.second.spare; }))
			spare = open("/dev/null", O_RDONLY | O_CLOEXEC);
		std::vector<int> late;
		for (auto& [fd, peer] : peers)
			if (now >= peer.deadline)
				late.push_back(fd);
		for (int fd : late) {
			if (peers[fd].ticket != 0)
				answer(fd, B_TIMED_OUT, "the application has not handled it yet");
			else
				drop(fd);
		}

		// At the peer limit new connections wait in the backlog.
		bool room = peers.size() < kMaxPeers;
		bool listening = room && now >= listenAgain;
		std::vector<pollfd> fds = {{wakeRead, POLLIN, 0}, {doneFd, POLLIN, 0},
			{listening ? listenFd : -1, POLLIN, 0}};
		// While a command is with the application, only its peer hanging up counts.
		for (auto& [fd, peer] : peers)
			fds.push_back({fd, short(peer.ticket != 0 ? 0 : POLLIN), 0});
		// Asleep for good unless a peer or a retry has a deadline.
		Clock::time_point wakeAt = Clock::time_point::max();
		for (auto& [fd, peer] : peers)
			wakeAt = std::min(wakeAt, peer.deadline);
		if (room && !listening)
			wakeAt = std::min(wakeAt, listenAgain);
		int timeout = -1;
		if (wakeAt != Clock::time_point::max()) {
			auto wait = std::chrono::ceil<std::chrono::milliseconds>(wakeAt - now).count();
			timeout = int(std::max<int64_t>(0, wait));
		}
		if (poll(fds.data(), fds.size(), timeout) < 0) {
			if (errno == EINTR)
				continue;
			break;
		}
		now = Clock::now();
		if (fds[0].revents != 0)
			break;
		if (fds[1].revents != 0) {
			uint64 count;
			ssize_t ignored = read(doneFd, &count, sizeof(count));
			(void)ignored;
			std::vector<std::pair<uint64, status_t>> handledNow;
			{
				std::lock_guard<std::mutex> guard(doneMutex);
				handledNow.swap(done);
			}
			for (auto [ticket, status] : handledNow) {
				auto found = waiting.find(ticket);
				if (found != waiting.end())
					answer(found->second, status, status == B_OK ? "done" : "not idle in time");
			}
		}
		if ((fds[2].revents & POLLIN) != 0)
			accept(now);
		for (size_t i = 3; i < fds.size(); i++) {
			if (fds[i].revents == 0)
				continue;
			int fd = fds[i].fd;
			auto found = peers.find(fd);
			if (found == peers.end())
				continue;
			Peer& peer = found->second;
			if (peer.ticket != 0) {
				// Gone while waiting: nobody left to answer.
				drop(fd);
				continue;
			}
			uint8 chunk[16384];
			ssize_t n = read(fd, chunk, sizeof(chunk));
			if (n < 0 && (errno == EAGAIN || errno == EINTR))
				continue;
			if (n <= 0) {
				drop(fd);
				continue;
			}
			peer.buffer.insert(peer.buffer.end(), chunk, chunk + n);
			if (peer.buffer.size() < 4)
				continue;
			uint32 length = FrameLength(peer.buffer.data());
			if (length > kMaxFrame) {
				drop(fd);
				continue;
			}
			if (peer.buffer.size() >= 4 + (size_t)length)
				command(fd, peer, peer.buffer.data() + 4, length, now);
		}
	}
	for (auto& peer : peers)
		close(peer.first);
	if (spare >= 0)
		close(spare);
}

// --- signals ---

namespace {

std::mutex signalMutex;
int signalFd = -1;
int stopPipe[2] = {-1, -1};
std::thread signalThread;

sigset_t QuitSignals()
{
	sigset_t quit;
	sigemptyset(&quit);
	sigaddset(&quit, SIGINT);
	sigaddset(&quit, SIGTERM);
	return quit;
}

}  // namespace

void BlockQuitSignals(sigset_t* previous)
{
	sigset_t quit = QuitSignals();
	pthread_sigmask(SIG_BLOCK, &quit, previous);
}

void QuitOnSignals(const BMessenger& target)
{
	std::lock_guard<std::mutex> guard(signalMutex);
	if (signalThread.joinable())
		return;
	// No handler at all: the signals stay blocked in every thread and are
	// read from a signalfd, one quit request for each.
	sigset_t quit = QuitSignals();
	signalFd = signalfd(-1, &quit, SFD_CLOEXEC);
	if (signalFd < 0 || pipe2(stopPipe, O_CLOEXEC) != 0)
		return;
	int readFd = signalFd;
	int stopFd = stopPipe[0];
	signalThread = ThreadWithoutQuitSignals([readFd, stopFd, target] {
		while (true) {
			pollfd fds[2] = {{readFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
			if (poll(fds, 2, -1) < 0) {
				if (errno == EINTR)
					continue;
				break;
			}
			if (fds[1].revents != 0)
				break;
			signalfd_siginfo info;
			if (read(readFd, &info, sizeof(info)) == (ssize_t)sizeof(info))
				target.SendMessage(B_QUIT_REQUESTED);
		}
	});
}

void StopQuitOnSignals()
{
	std::lock_guard<std::mutex> guard(signalMutex);
	if (!signalThread.joinable())
		return;
	char byte = 'x';
	ssize_t ignored = write(stopPipe[1], &byte, 1);
	(void)ignored;
	signalThread.join();
	close(signalFd);
	close(stopPipe[0]);
	close(stopPipe[1]);
	signalFd = stopPipe[0] = stopPipe[1] = -1;
	// The signals stay blocked: one arriving now, on the way out, is dropped
	// rather than killing a program that is ending normally.
}

}  // namespace kit
