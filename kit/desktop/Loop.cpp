// The desktop loop: one epoll set, the eventfd wake, the job queue and the
// Sync tickets (see Loop.h for the turn and the threads).
#include "Loop.h"

#include "app/StandardErrorRelay.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace desktop {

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

// What an entry of the set is: the wake, a descriptor (tagged above any
// process id) or a process id (always positive).
constexpr uint64_t kWakeTag = uint64_t(-1);
constexpr uint64_t kDescriptorTag = uint64_t(1) << 40;

bool AddTo(int set, int fd, uint32 events, uint64_t tag)
{
	epoll_event entry{};
	entry.events = events;
	entry.data.u64 = tag;
	return epoll_ctl(set, EPOLL_CTL_ADD, fd, &entry) == 0;
}

}  // namespace

struct Loop::Ticket {
	bool answered = false;   // under syncMutex
};

Loop::Loop()
	: set(epoll_create1(EPOLL_CLOEXEC)), wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
	if (set < 0 || wake < 0 || !AddTo(set, wake, EPOLLIN, kWakeTag)) {
		if (wake >= 0)
			close(wake);
		wake = -1;
	}
}

Loop::~Loop()
{
	Stop();
	for (auto& [pid, fd] : pidfds)
		close(fd);
	if (wake >= 0)
		close(wake);
	if (set >= 0)
		close(set);
}

void Loop::Start(const std::string& name, Hooks withHooks)
{
	hooks = std::move(withHooks);
	phase = kRunning;
	thread = std::thread([this, name] {
		loopThread = std::this_thread::get_id();
		pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
		Run();
	});
}

void Loop::Stop()
{
	if (!thread.joinable())
		return;
	stopping = true;
	Wake();
	thread.join();
}

void Loop::Wake()
{
	uint64_t one = 1;
	if (wake >= 0)
		(void)!write(wake, &one, sizeof(one));
}

bool Loop::Add(int fd, uint32 events, Ready ready)
{
	AssertOnLoop("Loop::Add");
	if (fd < 0 || set < 0 || descriptors.count(fd) != 0
		|| !AddTo(set, fd, events, kDescriptorTag | uint64_t(fd)))
		return false;
	descriptors[fd] = std::move(ready);
	return true;
}

bool Loop::SetEvents(int fd, uint32 events)
{
	AssertOnLoop("Loop::SetEvents");
	if (descriptors.count(fd) == 0)
		return false;
	epoll_event entry{};
	entry.events = events;
	entry.data.u64 = kDescriptorTag | uint64_t(fd);
	return epoll_ctl(set, EPOLL_CTL_MOD, fd, &entry) == 0;
}

void Loop::Remove(int fd)
{
	AssertOnLoop("Loop::Remove");
	if (descriptors.erase(fd) != 0)
		epoll_ctl(set, EPOLL_CTL_DEL, fd, nullptr);
}

void Loop::WatchProcess(pid_t pid)
{
	AssertOnLoop("Loop::WatchProcess");
	if (pid <= 0 || set < 0 || pidfds.count(pid) != 0)
		return;
	int fd = PidfdOpen(pid);
	if (fd < 0)
		return;
	if (!AddTo(set, fd, EPOLLIN, uint64_t(pid))) {
		close(fd);
		return;
	}
	pidfds[pid] = fd;
}

void Loop::ForgetProcess(pid_t pid)
{
	AssertOnLoop("Loop::ForgetProcess");
	auto found = pidfds.find(pid);
	if (found == pidfds.end())
		return;
	// Out of the set before the close: a copy of the descriptor held across
	// a fork would keep a closed one's entry alive.
	epoll_ctl(set, EPOLL_CTL_DEL, found->second, nullptr);
	close(found->second);
	pidfds.erase(found);
}

void Loop::Run()
{
	while (!stopping) {
		bool sleep = !hooks.beforeSleep || hooks.beforeSleep();
		if (lost)
			break;
		std::vector<pid_t> ended;
		if (sleep)
			ended = Wait();
		// Also when stopping: it closes what beforeSleep opened (a read).
		if (hooks.afterWait)
			hooks.afterWait();
		if (lost || stopping)
			break;
		RunJobs();
		if (hooks.pass)
			hooks.pass(ended);
		if (lost)
			break;
		PublishAnswers();
	}
	Ended();
	if (lost && !stopping && hooks.lost)
		hooks.lost();
}

std::vector<pid_t> Loop::Wait()
{
	std::vector<pid_t> ended;
	epoll_event ready[16];
	int count = epoll_wait(set, ready, 16, -1);
	// EINTR: the turn goes on and the next one sleeps again. More than 16
	// ready: the rest are there for the next wait, at once.
	for (int i = 0; i < count; i++) {
		uint64_t tag = ready[i].data.u64;
		if (tag == kWakeTag) {
			uint64_t n;
			(void)!read(wake, &n, sizeof(n));
		} else if (tag & kDescriptorTag) {
			auto found = descriptors.find(int(tag & ~kDescriptorTag));
			// A callback earlier in this batch may have removed it.
			if (found != descriptors.end() && found->second)
				found->second(ready[i].events);
		} else if (pidfds.count(pid_t(tag)) != 0) {
			ForgetProcess(pid_t(tag));
			ended.push_back(pid_t(tag));
		}
	}
	return ended;
}

void Loop::Post(std::function<void()> job)
{
	if (!job)
		return;
	{
		std::lock_guard<std::mutex> guard(jobMutex);
		if (phase == kRunning) {
			jobs.push_back(std::move(job));
			++jobsAsked;
			job = nullptr;
		}
	}
	// After the lock: the loop does not wake only to wait on it.
	if (!job)
		Wake();
	else
		job();
}

void Loop::RunOnLoop(const std::function<void()>& job)
{
	std::unique_lock<std::mutex> guard(jobMutex);
	if (phase != kRunning || std::this_thread::get_id() == loopThread) {
		guard.unlock();
		job();
		return;
	}
	jobs.push_back([&job] { job(); });
	uint64 mine = ++jobsAsked;
	guard.unlock();
	Wake();
	guard.lock();
	jobsDone.wait(guard, [&] { return jobsRun >= mine; });
}

void Loop::RunJobs()
{
	std::vector<std::function<void()>> taken;
	uint64 upTo;
	{
		std::lock_guard<std::mutex> guard(jobMutex);
		if (jobs.empty())
			return;
		taken.swap(jobs);
		upTo = jobsAsked;
	}
	for (std::function<void()>& job : taken)
		job();
	{
		std::lock_guard<std::mutex> guard(jobMutex);
		jobsRun = upTo;
	}
	jobsDone.notify_all();
}

bool Loop::Sync(bigtime_t timeout, std::function<void(Answer)> ask)
{
	if (phase == kRunning && std::this_thread::get_id() == loopThread)
		return false;
	auto ticket = std::make_shared<Ticket>();
	Post([this, ticket, ask = std::move(ask)] {
		Answer answer = [this, ticket] { Answered(ticket); };
		if (ask)
			ask(answer);
		else
			answer();
	});
	std::unique_lock<std::mutex> guard(syncMutex);
	syncDone.wait_for(guard, std::chrono::microseconds(timeout),
		[&] { return ticket->answered || phase == kEnded; });
	return ticket->answered;
}

void Loop::Answered(const std::shared_ptr<Ticket>& ticket)
{
	// Answers given as the loop ends (its last jobs) come too late: what was
	// asked before them was never handled.
	if (phase == kEnded)
		return;
	if (phase == kRunning && std::this_thread::get_id() == loopThread) {
		answeredThisTurn.push_back(ticket);
		return;
	}
	{
		std::lock_guard<std::mutex> guard(syncMutex);
		ticket->answered = true;
	}
	syncDone.notify_all();
}

void Loop::PublishAnswers()
{
	if (answeredThisTurn.empty())
		return;
	{
		std::lock_guard<std::mutex> guard(syncMutex);
		for (auto& ticket : answeredThisTurn)
			ticket->answered = true;
	}
	answeredThisTurn.clear();
	syncDone.notify_all();
}

void Loop::Ended()
{
	{
		std::lock_guard<std::mutex> guard(jobMutex);
		phase = kEnded;
	}
	// Those handed in before: their callers wait for them.
	RunJobs();
	{
		std::lock_guard<std::mutex> guard(syncMutex);
	}
	syncDone.notify_all();
}

void Loop::DisplayLost()
{
	AssertOnLoop("Loop::DisplayLost");
	lost = true;
}

bool Loop::OnLoop() const
{
	return phase != kRunning || std::this_thread::get_id() == loopThread;
}

#ifdef CORVANE_CHECK_THREADS
void Loop::AssertOnLoop(const char* what) const
{
	if (OnLoop())
		return;
	fprintf(stderr, "%s: %s runs off the desktop's loop thread\n",
		program_invocation_short_name, what);
	kit::FlushStandardError();
	abort();
}
#endif

}  // namespace desktop
