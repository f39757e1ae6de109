// A real desktop's one loop thread: what it sleeps on, the work other
// threads hand it, and the handshake that says it has caught up.
//
// One epoll set holds the display's descriptor (and any other the desktop
// adds), an eventfd that wakes the loop from any thread, and a pidfd per
// watched process. epoll rather than poll: the loop wakes for every pointer
// movement while a window watches, and poll would hand the kernel every
// pidfd (one per running application) on each of those wakes. No timers:
// with nothing to do, the loop sleeps.
//
// One turn of the loop:
//   1. hooks.beforeSleep (X11: are events already in xcb's queue? Wayland:
//      prepare to read, dispatch what is pending, flush); false skips the
//      sleep, work is already waiting;
//   2. the sleep, then the callback of each descriptor found readable;
//   3. hooks.afterWait (Wayland: read the events or cancel the read),
//      after every beforeSleep that kept the display, even when stopping;
//   4. the jobs handed in (Post, RunOnLoop, Sync), in the order given;
//   5. hooks.pass with the processes that ended (X11: handle the events,
//      tell the kit, flush);
//   6. the Sync tickets answered during this turn are answered to their
//      callers.
// A hook that finds the display gone calls DisplayLost(); the loop ends
// after that step and calls hooks.lost (unless it is being stopped).
//
// Threads and ownership. The desktop owns its Loop; Start makes the thread,
// Stop (or the destructor) ends and joins it; never from the loop thread.
// Wake, Post, RunOnLoop and Sync are for any thread. Add, Remove,
// SetEvents, WatchProcess, ForgetProcess and DisplayLost are the loop
// thread's, or the owner's while no loop runs. The hooks and callbacks run
// on the loop thread with no lock of the Loop's held; the Loop's own locks
// are leaves.
//
// Errors. Usable() is false when no epoll set or eventfd could be made: the
// desktop cannot run. A process whose pidfd cannot be opened (an old
// kernel, a process already gone) is not watched. Nothing here throws.
#pragma once

#include "OS.h"

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace desktop {

class Loop {
public:
	struct Hooks {
		std::function<bool()> beforeSleep;
		std::function<void()> afterWait;
		std::function<void(const std::vector<pid_t>& ended)> pass;
		// The display went: once, on the loop thread, as it ends.
		std::function<void()> lost;
	};
	// Called on the loop thread with the epoll events found (EPOLLIN...).
	using Ready = std::function<void(uint32 events)>;
	// Given to a Sync's ask; answers its ticket (loop thread, or before the
	// loop starts). A copy may be kept and called later, while the Loop lives.
	using Answer = std::function<void()>;

	Loop();
	~Loop();
	Loop(const Loop&) = delete;
	Loop& operator=(const Loop&) = delete;

	bool Usable() const { return wake >= 0 && set >= 0; }

	// Starts the thread, named `name` (at most 15 bytes are kept).
	void Start(const std::string& name, Hooks hooks);
	// Ends the thread after its current turn and joins it. The jobs still
	// waiting run before it goes.
	void Stop();

	// Any thread: the loop's next (or current) sleep returns.
	void Wake();

	// Descriptors besides the wake. `ready` may be empty: the descriptor
	// only wakes the loop. False when epoll refuses it.
	bool Add(int fd, uint32 events, Ready ready);
	bool SetEvents(int fd, uint32 events);
	void Remove(int fd);
	// A process watched twice is told once; forgotten once it is told.
	void WatchProcess(pid_t pid);
	void ForgetProcess(pid_t pid);

	// Runs `job` on the loop thread in its next turn and returns at once.
	// On the loop thread it waits for the next turn too; while no loop runs
	// it runs at once on the caller's thread.
	void Post(std::function<void()> job);
	// Runs `job` on the loop thread and returns once it has run. On the
	// loop thread itself, or while no loop runs, it runs at once.
	void RunOnLoop(const std::function<void()>& job);

	// Returns true once the loop has handled everything handed to it before
	// the call (jobs, and what its descriptors held then). With `ask`, run
	// on the loop, the ticket is answered when `ask`'s Answer is called
	// (Wayland: the compositor's reply to its own sync). False on time-out,
	// once the loop has ended (a lost display), and at once on the loop
	// thread, which cannot wait for itself.
	bool Sync(bigtime_t timeout, std::function<void(Answer)> ask = {});

	// A hook found the display gone: the loop ends after this step.
	void DisplayLost();
	// Stop has been called: the loop ends after this turn.
	bool Stopping() const { return stopping; }

	// True on the loop thread, and on any thread while no loop runs (then
	// the caller is the only one at work).
	bool OnLoop() const;
	// Asserted in checking builds (debug and sanitizer builds define
	// CORVANE_CHECK_THREADS) by every loop-only member; nothing elsewhere.
#ifdef CORVANE_CHECK_THREADS
	void AssertOnLoop(const char* what) const;
#else
	void AssertOnLoop(const char*) const {}
#endif

private:
	struct Ticket;
	void Run();
	std::vector<pid_t> Wait();
	void RunJobs();
	void Answered(const std::shared_ptr<Ticket>& ticket);
	void PublishAnswers();
	void Ended();

	int set = -1;
	int wake = -1;
	Hooks hooks;
	std::thread thread;
	std::atomic<bool> stopping{false};
	bool lost = false;   // loop

	// What the loop thread is doing, for OnLoop and the callers that must
	// not wait for a loop that is gone.
	enum Phase { kNotStarted, kRunning, kEnded };
	std::atomic<Phase> phase{kNotStarted};
	std::atomic<std::thread::id> loopThread{};

	// loop
	std::map<int, Ready> descriptors;
	std::map<pid_t, int> pidfds;
	std::vector<std::shared_ptr<Ticket>> answeredThisTurn;

	// A leaf: jobs are taken out under it and run without it.
	std::mutex jobMutex;
	std::condition_variable jobsDone;
	std::vector<std::function<void()>> jobs;
	uint64 jobsAsked = 0, jobsRun = 0;

	std::mutex syncMutex;
	std::condition_variable syncDone;
};

}  // namespace desktop
