// Tells when processes end, without polling: one thread sleeps in poll() on
// a pidfd per watched process and calls `ended` (on that thread) when one
// exits. Where the kernel has no pidfds, nothing is watched and nothing is
// told; the X connection closing still ends the process's windows.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace x11 {

class ProcessWatch {
public:
	explicit ProcessWatch(std::function<void(pid_t)> ended);
	~ProcessWatch();

	// Any thread. A process watched twice is told once.
	void Watch(pid_t pid);
	void Forget(pid_t pid);

private:
	void Loop();
	void Wake();

	std::function<void(pid_t)> ended;
	int wake = -1;                 // an eventfd: the watch list changed, or stop
	std::mutex mutex;
	std::map<pid_t, int> pidfds;   // under mutex
	bool stopping = false;         // under mutex
	std::thread thread;
};

}  // namespace x11
