// What the X11 desktop's one thread sleeps on: the X connection's
// descriptor, an eventfd through which other threads hand it work, and a
// pidfd per watched process, all in one epoll set. No timers: with nothing
// happening it sleeps.
//
// epoll rather than poll: the loop wakes for every pointer movement while a
// window watches, and poll would hand the kernel every pidfd (one per running
// application) on each of those wakes.
//
// Only the loop thread waits and watches; Wake may be called from any thread.
// Where the kernel has no pidfds, no process is watched; the X connection
// closing still ends the process's windows.
#pragma once

#include <sys/types.h>

#include <map>
#include <vector>

namespace x11 {

class Wakeups {
public:
	explicit Wakeups(int connectionFd);
	~Wakeups();
	Wakeups(const Wakeups&) = delete;
	Wakeups& operator=(const Wakeups&) = delete;

	// False when no eventfd or epoll set could be made: the loop cannot be
	// woken.
	bool Usable() const { return wake >= 0 && set >= 0; }

	// Any thread: the loop's next (or current) wait returns.
	void Wake();

	// The loop thread. A process watched twice is told once.
	void Watch(pid_t pid);
	void Forget(pid_t pid);

	// The loop thread: sleeps until the connection is readable, Wake was
	// called or a watched process ended, and returns the processes that
	// ended (forgotten already).
	std::vector<pid_t> Wait();

private:
	int set = -1;
	int wake = -1;
	std::map<pid_t, int> pidfds;
};

}  // namespace x11
