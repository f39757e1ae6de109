// Process ends through pidfds and poll().
#include "ProcessWatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace x11 {

namespace {

// Watched processes live as pidfds in a map that callers and the loop thread share under the
// mutex. Watch and Forget change the map and then write the eventfd, which makes the thread leave
// poll() and build its descriptor list afresh. An exit makes a pidfd readable; the thread then
// drops the entry and calls back. Whoever erases an entry closes its descriptor, and the
// destructor closes the rest after the join.
int PidfdOpen(pid_t pid)
{
#ifdef SYS_pidfd_open
	return int(syscall(SYS_pidfd_open, pid, 0));
#else
	errno = ENOSYS;
	return -1;
#endif
}

}  // namespace

ProcessWatch::ProcessWatch(std::function<void(pid_t)> ended) : ended(std::move(ended))
{
	wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	if (wake >= 0)
		thread = std::thread([this] { Loop(); });
}

ProcessWatch::~ProcessWatch()
{
	{
		std::lock_guard<std::mutex> guard(mutex);
		stopping = true;
	}
	// The flag must be set first: the thread sleeps without a timeout and looks at it only after
	// waking.
	Wake();
	if (thread.joinable())
		thread.join();
	for (auto& [pid, fd] : pidfds)
		close(fd);
	if (wake >= 0)
		close(wake);
}

void ProcessWatch::Wake()
{
	uint64_t one = 1;
	if (wake >= 0)
		(void)!write(wake, &one, sizeof(one));
}

void ProcessWatch::Watch(pid_t pid)
{
	if (pid <= 0 || wake < 0)
		return;
	{
		std::lock_guard<std::mutex> guard(mutex);
		if (pidfds.count(pid) != 0)
			return;
		int fd = PidfdOpen(pid);
		if (fd < 0)
			return;
		pidfds[pid] = fd;
	}
	Wake();
}

void ProcessWatch::Forget(pid_t pid)
{
	{
		std::lock_guard<std::mutex> guard(mutex);
		auto found = pidfds.find(pid);
		if (found == pidfds.end())
			return;
		close(found->second);
		pidfds.erase(found);
	}
	Wake();
}

void ProcessWatch::Loop()
{
	while (true) {
		std::vector<pollfd> fds{{wake, POLLIN, 0}};
		std::vector<pid_t> pids{0};
		{
			std::lock_guard<std::mutex> guard(mutex);
			if (stopping)
				return;
			for (auto& [pid, fd] : pidfds) {
				fds.push_back({fd, POLLIN, 0});
				pids.push_back(pid);
			}
		}
		// On EINTR the revents are still the zeros set above, so the round handles nothing and
		// starts over.
		if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
			return;
		if (fds[0].revents != 0) {
			uint64_t count;
			(void)!read(wake, &count, sizeof(count));
		}
		for (size_t i = 1; i < fds.size(); i++) {
			if (fds[i].revents == 0)
				continue;
			bool told = false;
			{
				std::lock_guard<std::mutex> guard(mutex);
				auto found = pidfds.find(pids[i]);
				// Forgotten meanwhile (and maybe its fd number reused): not ours.
				if (found != pidfds.end() && found->second == fds[i].fd) {
					close(found->second);
					pidfds.erase(found);
					told = true;
				}
			}
			// The mutex is released by now, so the callback may itself call Watch or Forget.
			if (told)
				ended(pids[i]);
		}
	}
}

}  // namespace x11
