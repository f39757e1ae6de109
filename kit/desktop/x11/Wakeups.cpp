// poll() over the connection, an eventfd and pidfds.
#include "Wakeups.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace x11 {

namespace {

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

Wakeups::Wakeups(int connectionFd)
	: connection(connectionFd), wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

Wakeups::~Wakeups()
{
	for (auto& [pid, fd] : pidfds)
		close(fd);
	if (wake >= 0)
		close(wake);
}

void Wakeups::Wake()
{
	uint64_t one = 1;
	if (wake >= 0)
		(void)!write(wake, &one, sizeof(one));
}

void Wakeups::Watch(pid_t pid)
{
	if (pid <= 0 || pidfds.count(pid) != 0)
		return;
	int fd = PidfdOpen(pid);
	if (fd >= 0)
		pidfds[pid] = fd;
}

void Wakeups::Forget(pid_t pid)
{
	auto found = pidfds.find(pid);
	if (found == pidfds.end())
		return;
	close(found->second);
	pidfds.erase(found);
}

std::vector<pid_t> Wakeups::Wait()
{
	std::vector<pollfd> fds{{connection, POLLIN, 0}, {wake, POLLIN, 0}};
	std::vector<pid_t> pids;
	for (auto& [pid, fd] : pidfds) {
		fds.push_back({fd, POLLIN, 0});
		pids.push_back(pid);
	}
	std::vector<pid_t> ended;
	if (poll(fds.data(), fds.size(), -1) < 0)
		return ended;   // EINTR: the caller looks and comes back
	if (fds[1].revents != 0) {
		uint64_t count;
		(void)!read(wake, &count, sizeof(count));
	}
	for (size_t i = 2; i < fds.size(); i++) {
		if (fds[i].revents == 0)
			continue;
		Forget(pids[i - 2]);
		ended.push_back(pids[i - 2]);
	}
	return ended;
}

}  // namespace x11
