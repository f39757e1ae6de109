// Standard error through a bounded queue (see StandardErrorRelay.h).
#include "StandardErrorRelay.h"

#include "QuitSignals.h"
#include "UniqueFd.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <sanitizer/common_interface_defs.h>
#define KIT_SANITIZED 1
#endif

namespace kit {

namespace {

const size_t kQueueBytes = 64 * 1024;
const size_t kLongestLine = 4096;   // the rest of a longer line is cut
const int kFlushMs = 1000;

class Relay {
public:
	static std::unique_ptr<Relay> Start();
	~Relay();
	void Flush(int boundMs);

private:
	Relay() = default;
	void Run();
	void Take();
	void Accept(const char* data, size_t size);
	void Give();
	bool Empty();

	UniqueFd readEnd;
	UniqueFd sink;
	UniqueFd stop;
	bool socket = false;
	std::mutex mutex;
	std::condition_variable progress;
	std::string queue;       // under mutex
	// The relay thread's alone.
	size_t dropped = 0;
	bool dropping = false;   // the line under way is being dropped
	size_t lineLength = 0;   // of the line under way
	bool readerGone = false;
	std::thread thread;
};

std::unique_ptr<Relay>& Installed()
{
	static std::unique_ptr<Relay> relay;
	return relay;
}

std::unique_ptr<Relay> Relay::Start()
{
	struct stat status;
	if (fstat(STDERR_FILENO, &status) != 0
		|| !(S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)))
		return nullptr;
	std::unique_ptr<Relay> relay(new Relay);
	relay->socket = S_ISSOCK(status.st_mode);
	// A pipe opened again is a description of our own; a socket takes a
	// flag per send instead.
	relay->sink.Reset(relay->socket ? fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3)
		: open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
	relay->stop.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
	int ends[2];
	if (!relay->sink.Valid() || !relay->stop.Valid() || pipe2(ends, O_CLOEXEC) != 0)
		return nullptr;
	relay->readEnd.Reset(ends[0]);
	UniqueFd writeEnd(ends[1]);
	fcntl(ends[0], F_SETFL, O_NONBLOCK);
#ifdef KIT_SANITIZED
	// Kept open for good: a report comes when nothing else works.
	int original = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
	if (original >= 0)
		__sanitizer_set_report_fd(reinterpret_cast<void*>(intptr_t(original)));
#endif
	if (dup2(writeEnd.Get(), STDERR_FILENO) < 0)
		return nullptr;
	Relay* self = relay.get();
	relay->thread = ThreadWithoutQuitSignals([self] { self->Run(); });
	return relay;
}

Relay::~Relay()
{
	if (!thread.joinable())
		return;   // never started: descriptor 2 is as it was
	Flush(kFlushMs);
	uint64_t one = 1;
	ssize_t ignored = write(stop.Get(), &one, sizeof(one));
	(void)ignored;
	thread.join();
	// Whatever is written from now on never waits for a reader.
	fflush(stderr);
	dup2(sink.Get(), STDERR_FILENO);
}

bool Relay::Empty()
{
	int pending = 0;
	ioctl(readEnd.Get(), FIONREAD, &pending);
	return pending == 0 && queue.empty();
}

void Relay::Flush(int boundMs)
{
	fflush(stderr);
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
	std::unique_lock<std::mutex> lock(mutex);
	// Woken at each write the thread makes; a reader that takes nothing
	// leaves us waiting only until the deadline.
	while (!Empty() && progress.wait_until(lock, deadline) != std::cv_status::timeout) {}
}

void Relay::Run()
{
	// A reader that has gone is an error to skip, not a reason to end.
	sigset_t pipeSignal;
	sigemptyset(&pipeSignal);
	sigaddset(&pipeSignal, SIGPIPE);
	pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
	while (true) {
		bool waiting;
		{
			std::lock_guard<std::mutex> guard(mutex);
			waiting = !queue.empty();
		}
		pollfd fds[3] = {{stop.Get(), POLLIN, 0}, {readEnd.Get(), POLLIN, 0},
			{sink.Get(), short(waiting ? POLLOUT : 0), 0}};
		if (poll(fds, 3, -1) < 0 && errno != EINTR)
			return;
		if (fds[0].revents != 0)
			return;
		if (fds[1].revents != 0)
			Take();
		if (fds[2].revents != 0)
			Give();
		progress.notify_all();
	}
}

void Relay::Take()
{
	char chunk[16384];
	ssize_t n;
	while ((n = read(readEnd.Get(), chunk, sizeof(chunk))) > 0) {
		std::lock_guard<std::mutex> guard(mutex);
		if (readerGone)
			continue;
		Accept(chunk, size_t(n));
	}
}

// Under the mutex: `data` into the queue, a whole line dropped when it
// starts with the queue full.
void Relay::Accept(const char* data, size_t size)
{
	for (size_t i = 0; i < size; i++) {
		char c = data[i];
		if (lineLength == 0 && !dropping) {
			dropping = queue.size() + kLongestLine > kQueueBytes;
			if (dropping) {
				dropped++;
			} else if (dropped > 0) {
				char notice[160];
				snprintf(notice, sizeof(notice),
					"%s: %zu lines of standard error dropped: nobody read them in time\n",
					program_invocation_short_name, dropped);
				queue += notice;
				dropped = 0;
			}
		}
		if (!dropping && (lineLength < kLongestLine || c == '\n'))
			queue += c;
		lineLength++;
		if (c == '\n') {
			lineLength = 0;
			dropping = false;
		}
	}
}

void Relay::Give()
{
	std::lock_guard<std::mutex> guard(mutex);
	if (queue.empty())
		return;
	ssize_t n = socket ? send(sink.Get(), queue.data(), queue.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
		: write(sink.Get(), queue.data(), queue.size());
	if (n > 0) {
		queue.erase(0, size_t(n));
	} else if (n < 0 && errno != EAGAIN && errno != EINTR) {
		// Nobody will ever read it: what comes is thrown away.
		readerGone = true;
		queue.clear();
	}
}

}  // namespace

void RelayStandardError()
{
	static bool tried = false;
	if (!tried)
		Installed() = Relay::Start();
	tried = true;
}

void FlushStandardError()
{
	if (Installed())
		Installed()->Flush(kFlushMs);
}

}  // namespace kit
