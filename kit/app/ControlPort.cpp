// The control socket, its directory checks, and signals as quit requests.
#include "ControlPort.h"

#include "Message.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <vector>

namespace kit {

namespace {

const size_t kMaxPeers = 16;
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

status_t SendToControlSocket(const std::string& path, const BMessage& message)
{
	sockaddr_un address;
	if (!FillAddress(path, &address))
		return B_BAD_VALUE;
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return B_ERROR;
	std::vector<uint8> body = message.Flatten();
	status_t status = B_ERROR;
	if (body.size() <= kMaxFrame
		&& connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
		uint8 header[4];
		for (int i = 0; i < 4; i++)
			header[i] = uint8(body.size() >> (8 * i));
		if (WriteAll(fd, header, 4) && WriteAll(fd, body.data(), body.size()))
			status = B_OK;
	}
	close(fd);
	return status;
}

std::unique_ptr<ControlPort> ControlPort::Open(const char* signature, const std::string& display,
	const BMessenger& target, Outcome* outcome, std::string* error)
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
		if (SendToControlSocket(port->path, BMessage()) == B_OK) {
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
	port->target = target;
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
	struct stat st;
	// Only our own socket goes: a newer dock may have replaced it.
	if (!path.empty() && stat(path.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode)
		unlink(path.c_str());
	for (int fd : {listenFd, wakeRead, wakeWrite}) {
		if (fd >= 0)
			close(fd);
	}
}

void ControlPort::Serve()
{
	std::map<int, std::vector<uint8>> peers;
	auto drop = [&](int fd) {
		close(fd);
		peers.erase(fd);
	};
	while (true) {
		std::vector<pollfd> fds = {{wakeRead, POLLIN, 0}, {listenFd, POLLIN, 0}};
		for (auto& peer : peers)
			fds.push_back({peer.first, POLLIN, 0});
		if (poll(fds.data(), fds.size(), -1) < 0) {
			if (errno == EINTR)
				continue;
			break;
		}
		if (fds[0].revents != 0)
			break;
		if ((fds[1].revents & POLLIN) != 0) {
			int peer = accept4(listenFd, NULL, NULL, SOCK_CLOEXEC | SOCK_NONBLOCK);
			if (peer >= 0) {
				if (!PeerIsUs(peer) || peers.size() >= kMaxPeers)
					close(peer);
				else
					peers[peer];
			}
		}
		for (size_t i = 2; i < fds.size(); i++) {
			if (fds[i].revents == 0)
				continue;
			int fd = fds[i].fd;
			std::vector<uint8>& buffer = peers[fd];
			uint8 chunk[16384];
			ssize_t n = read(fd, chunk, sizeof(chunk));
			if (n < 0 && (errno == EAGAIN || errno == EINTR))
				continue;
			if (n <= 0) {
				drop(fd);
				continue;
			}
			buffer.insert(buffer.end(), chunk, chunk + n);
			bool bad = false;
			while (buffer.size() >= 4) {
				uint32 length = uint32(buffer[0]) | uint32(buffer[1]) << 8
					| uint32(buffer[2]) << 16 | uint32(buffer[3]) << 24;
				if (length > kMaxFrame) {
					bad = true;
					break;
				}
				if (buffer.size() < 4 + (size_t)length)
					break;
				BMessage message;
				if (message.Unflatten(buffer.data() + 4, length) != B_OK) {
					bad = true;
					break;
				}
				// An empty message is a probe: somebody checking that we run.
				if (message.what != 0)
					target.SendMessage(&message);
				buffer.erase(buffer.begin(), buffer.begin() + 4 + length);
			}
			if (bad)
				drop(fd);
		}
	}
	for (auto& peer : peers)
		close(peer.first);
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
