// One epoll set over the connection, an eventfd and pidfds.
#include "Wakeups.h"

#include <sys/epoll.h>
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

// What an entry of the set is: the two fixed descriptors, or a process id
// (always positive).
constexpr uint64_t kConnection = 0, kWake = uint64_t(-1);

bool Add(int set, int fd, uint64_t tag)
{
	epoll_event entry{};
	entry.events = EPOLLIN;
	entry.data.u64 = tag;
	return epoll_ctl(set, EPOLL_CTL_ADD, fd, &entry) == 0;
}

}  // namespace

Wakeups::Wakeups(int connectionFd)
	: set(epoll_create1(EPOLL_CLOEXEC)), wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
	if (set < 0 || wake < 0 || !Add(set, connectionFd, kConnection) || !Add(set, wake, kWake)) {
		if (wake >= 0)
			close(wake);
		wake = -1;
	}
}

Wakeups::~Wakeups()
{
	for (auto& [pid, fd] : pidfds)
		close(fd);
	if (wake >= 0)
		close(wake);
	if (set >= 0)
		close(set);
}

void Wakeups::Wake()
{
	uint64_t one = 1;
	if (wake >= 0)
		(void)!write(wake, &one, sizeof(one));
}

void Wakeups::Watch(pid_t pid)
{
	if (pid <= 0 || set < 0 || pidfds.count(pid) != 0)
		return;
	int fd = PidfdOpen(pid);
	if (fd < 0)
		return;
	if (!Add(set, fd, uint64_t(pid))) {
		close(fd);
		return;
	}
	pidfds[pid] = fd;
}

void Wakeups::Forget(pid_t pid)
{
	auto found = pidfds.find(pid);
	if (found == pidfds.end())
		return;
	// Out of the set before the close: a copy of the descriptor held across
	// a fork would keep a closed one's entry alive.
	epoll_ctl(set, EPOLL_CTL_DEL, found->second, nullptr);
	close(found->second);
	pidfds.erase(found);
}

std::vector<pid_t> Wakeups::Wait()
{
	std::vector<pid_t> ended;
	epoll_event ready[16];
	int count = epoll_wait(set, ready, 16, -1);
	// EINTR: the caller looks and comes back. More than 16 ready: the rest
	// are there for the next wait, at once.
	for (int i = 0; i < count; i++) {
		uint64_t tag = ready[i].data.u64;
		if (tag == kWake) {
			uint64_t n;
			(void)!read(wake, &n, sizeof(n));
		} else if (tag != kConnection && pidfds.count(pid_t(tag)) != 0) {
			Forget(pid_t(tag));
			ended.push_back(pid_t(tag));
		}
	}
	return ended;
}

}  // namespace x11
