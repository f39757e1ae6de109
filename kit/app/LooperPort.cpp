// Queue, lock and idle accounting of loopers.
#include "LooperPort.h"

#include "Desktop.h"
#include "Handler.h"
#include "LooperIdle.h"

#include <algorithm>

namespace kit {

namespace {

// Carries messages from posting threads to a looper's thread and counts the loopers that have
// work. Post appends under the queue's mutex and Next hands out one envelope at a time; the looper
// lock is separate, so posting does not wait for a dispatch. Each queue adds at most one to the
// shared busy count, which WaitForIdle watches together with the applications still starting. At
// the end, Close stops the queue, MarkDead fails the lock's waiters, and SetDone releases whoever
// waits in JoinFinishing.
std::mutex idleMutex;
std::condition_variable idleChanged;
int32 busyLoopers = 0;
uint64 busySince = 0;   // looper wake-ups so far: WaitForIdle sees one during its sync
int32 startingApps = 0;
bool running = false;

std::mutex windowsMutex;
std::vector<std::shared_ptr<LooperPort>> windowPorts;

// A run begun on the desktop that is going no longer counts for WaitForRunning.
struct ForgetsOldDesktop {
	ForgetsOldDesktop() { desktop::OnReplace([] { RunStarted(false); }); }
} forgetsOldDesktop;

}  // namespace

void IdleAdd(int32 delta)
{
	std::lock_guard<std::mutex> guard(idleMutex);
	busyLoopers += delta;
	// Counts only changes to busy, never back, so a looper that woke and went idle again still
	// leaves a trace.
	busySince += delta > 0;
	if (busyLoopers == 0)
		idleChanged.notify_all();
}

void StartingAdd(int32 delta)
{
	std::lock_guard<std::mutex> guard(idleMutex);
	startingApps += delta;
	if (startingApps == 0)
		idleChanged.notify_all();
}

void RunStarted(bool started)
{
	std::lock_guard<std::mutex> guard(idleMutex);
	running = started;
	idleChanged.notify_all();
}

status_t MessageQueue::Post(std::unique_ptr<BMessage> message, int32 target)
{
	{
		std::lock_guard<std::mutex> guard(mutex);
		if (!open)
			return B_BAD_PORT_ID;
		queue.push_back(Envelope{std::move(message), target});
		// Messages may be queued before the loop starts, but they do not make the looper busy
		// until Start counts them; otherwise a looper that is never run would hold up WaitForIdle.
		if (started)
			SetBusy(true);
	}
	// Woken after the unlock, the loop thread finds the queue free instead
	// of sleeping again on our lock: two system calls fewer per message.
	// The caller's reference to the port keeps this queue alive.
	ready.notify_one();
	return B_OK;
}

bool MessageQueue::Next(Envelope* out)
{
	std::unique_lock<std::mutex> guard(mutex);
	// The looper turns idle here, when it comes back for more and finds nothing, so the message it
	// was dispatching counts as work until then. The loop also absorbs spurious wake-ups.
	while (queue.empty() && open) {
		SetBusy(false);
		ready.wait(guard);
	}
	if (!open) {
		// Whatever is still queued is dropped with the looper.
		queue.clear();
		SetBusy(false);
		return false;
	}
	*out = std::move(queue.front());
	queue.pop_front();
	return true;
}

bool MessageQueue::Start()
{
	std::lock_guard<std::mutex> guard(mutex);
	if (started)
		return false;
	started = true;
	if (!queue.empty() && open)
		SetBusy(true);
	return true;
}

void MessageQueue::ServeOn(std::thread::id thread)
{
	std::lock_guard<std::mutex> guard(mutex);
	loopThread = thread;
}

bool MessageQueue::OnLoopThread() const
{
	std::lock_guard<std::mutex> guard(mutex);
	return started && loopThread == std::this_thread::get_id();
}

void MessageQueue::Close()
{
	{
		std::lock_guard<std::mutex> guard(mutex);
		open = false;
	}
	ready.notify_all();
}

bool MessageQueue::IsOpen() const
{
	std::lock_guard<std::mutex> guard(mutex);
	return open;
}

void MessageQueue::Finish()
{
	std::lock_guard<std::mutex> guard(mutex);
	open = false;
	queue.clear();
	SetBusy(false);
}

// The index counts from 0 among messages with this code only: in a queue of A, B, A, index 1 for A
// gives the third. The queue keeps ownership, so the pointer lasts only while that message stays
// queued.
BMessage* MessageQueue::FindWaiting(uint32 what, int32 index) const
{
	std::lock_guard<std::mutex> guard(mutex);
	for (const Envelope& envelope : queue) {
		if (envelope.message->what != what)
			continue;
		if (index-- == 0)
			return envelope.message.get();
	}
	return nullptr;
}

int32 MessageQueue::CountWaiting() const
{
	std::lock_guard<std::mutex> guard(mutex);
	return (int32)queue.size();
}

void MessageQueue::SetBusy(bool now)
{
	// Repeated calls with the same state must not reach IdleAdd, or one looper would be counted
	// twice. Callers hold the queue's mutex, so idleMutex is always taken inside it here.
	if (busy == now)
		return;
	busy = now;
	IdleAdd(now ? 1 : -1);
}

bool LooperLock::Lock()
{
	std::unique_lock<std::mutex> guard(mutex);
	std::thread::id self = std::this_thread::get_id();
	// The owner gets in again without a ticket; waiting for a new one would deadlock, since its
	// own ticket is still being served.
	if (depth > 0 && owner == self) {
		depth++;
		return true;
	}
	if (!alive)
		return false;
	uint64 ticket = nextTicket++;
	// If the holder has ticket 5, the next caller draws 6 and sleeps until Release moves serving
	// from 5 to 6.
	turn.wait(guard, [&] { return serving == ticket || !alive; });
	if (!alive)
		return false;
	owner = self;
	depth = 1;
	return true;
}

void LooperLock::Unlock()
{
	std::lock_guard<std::mutex> guard(mutex);
	// A call from a thread that does not hold the lock is ignored, so it cannot advance the turn
	// under the real holder.
	if (depth == 0 || owner != std::this_thread::get_id())
		return;
	if (--depth == 0)
		Release();
}

bool LooperLock::HeldByCaller() const
{
	std::lock_guard<std::mutex> guard(mutex);
	return depth > 0 && owner == std::this_thread::get_id();
}

int32 LooperLock::UnlockAll()
{
	std::lock_guard<std::mutex> guard(mutex);
	if (depth == 0 || owner != std::this_thread::get_id())
		return 0;
	int32 levels = depth;
	depth = 0;
	Release();
	return levels;
}

void LooperLock::MarkDead()
{
	std::lock_guard<std::mutex> guard(mutex);
	alive = false;
	depth = 0;
	owner = std::thread::id();
	// Every waiter wakes, sees the lock dead and returns false from Lock, whatever its ticket.
	turn.notify_all();
}

int32 LooperLock::Waiting() const
{
	std::lock_guard<std::mutex> guard(mutex);
	if (!alive)
		return 0;
	// With nextTicket 8 and serving 5, tickets 5, 6 and 7 are outstanding; if 5 holds the lock,
	// two threads wait.
	return int32(nextTicket - serving) - (depth > 0 ? 1 : 0);
}

void LooperLock::Release()
{
	owner = std::thread::id();
	serving++;
	// Only the next ticket may go, but each waiter sleeps on the one
	// condition; waiters are few (the application thread, a desktop call).
	if (nextTicket != serving)
		turn.notify_all();
}

void LooperPort::MarkDead()
{
	lock.MarkDead();
	looper = nullptr;
}

bool LooperPort::AddHandler(BHandler* handler)
{
	if (std::find(handlers.begin(), handlers.end(), handler) != handlers.end())
		return false;
	handlers.push_back(handler);
	return true;
}

bool LooperPort::RemoveHandler(BHandler* handler)
{
	auto found = std::find(handlers.begin(), handlers.end(), handler);
	if (found == handlers.end())
		return false;
	handlers.erase(found);
	return true;
}

BHandler* LooperPort::FindHandler(int32 token) const
{
	auto found = std::find_if(handlers.begin(), handlers.end(),
		[token](BHandler* h) { return h->Token() == token; });
	return found != handlers.end() ? *found : nullptr;
}

std::vector<BHandler*> LooperPort::TakeHandlers()
{
	std::vector<BHandler*> taken;
	// Leaves the port's list empty, so the caller can walk the handlers without the list changing
	// under it.
	taken.swap(handlers);
	return taken;
}

void LooperPort::StartThread(std::function<void()> body)
{
	thread = std::thread(std::move(body));
}

bool LooperPort::JoinableHere() const
{
	// A thread cannot join itself, so a looper being destroyed on its own thread gets false here.
	return thread.joinable() && thread.get_id() != std::this_thread::get_id();
}

void LooperPort::JoinThread()
{
	if (JoinableHere())
		thread.join();
}

void LooperPort::DetachThread()
{
	thread.detach();
}

namespace {
std::mutex finishingMutex;
// Never destroyed: a joinable thread left at exit must not terminate us.
auto* finishing = new std::vector<std::shared_ptr<LooperPort>>;
}  // namespace

void AddFinishing(const std::shared_ptr<LooperPort>& port)
{
	std::lock_guard<std::mutex> guard(finishingMutex);
	finishing->push_back(port);
}

void JoinFinishing()
{
	std::vector<std::shared_ptr<LooperPort>> ports;
	{
		std::lock_guard<std::mutex> guard(finishingMutex);
		// Taken out under the mutex and waited for without it, so a looper that quits meanwhile
		// can still call AddFinishing without blocking.
		ports.swap(*finishing);
	}
	for (const std::shared_ptr<LooperPort>& port : ports) {
		// Waiting for the calling thread's own looper would never end, because SetDone runs on
		// that same thread later.
		if (!port->OnLoopThread())
			port->WaitDone();
	}
}

void LooperPort::SetDone()
{
	std::lock_guard<std::mutex> guard(doneMutex);
	done = true;
	doneChanged.notify_all();
}

void LooperPort::WaitDone()
{
	std::unique_lock<std::mutex> guard(doneMutex);
	doneChanged.wait(guard, [this] { return done; });
}

void RegisterWindow(const std::shared_ptr<LooperPort>& port)
{
	std::lock_guard<std::mutex> guard(windowsMutex);
	windowPorts.push_back(port);
}

void UnregisterWindow(const LooperPort* port)
{
	std::lock_guard<std::mutex> guard(windowsMutex);
	windowPorts.erase(std::remove_if(windowPorts.begin(), windowPorts.end(),
		[port](const std::shared_ptr<LooperPort>& p) { return p.get() == port; }),
		windowPorts.end());
}

std::vector<std::shared_ptr<LooperPort>> Windows()
{
	std::lock_guard<std::mutex> guard(windowsMutex);
	// Returns a copy whose shared pointers keep the ports alive after the mutex is released, even
	// if a window unregisters.
	return windowPorts;
}

}  // namespace kit

bool kit::WaitForIdle(bigtime_t timeout)
{
	// One deadline covers all rounds, so repeated wake-ups cannot stretch the timeout.
	auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(timeout);
	auto idle = [] { return kit::busyLoopers == 0 && kit::startingApps == 0; };
	for (;;) {
		std::unique_lock<std::mutex> guard(kit::idleMutex);
		if (!kit::idleChanged.wait_until(guard, end, idle))
			return false;
		uint64 seen = kit::busySince;
		// The mutex is released for the sync because loopers woken by it need idleMutex in
		// IdleAdd.
		guard.unlock();
		// The desktop may still hold notices for the loopers; idle once it
		// has told them and no looper woke meanwhile.
		auto left = std::chrono::duration_cast<std::chrono::microseconds>(
			end - std::chrono::steady_clock::now());
		if (!desktop::SyncInstalled(std::max<bigtime_t>(left.count(), 0)))
			return false;
		guard.lock();
		// If busySince was 7 and a notice woke a looper, it is now 8 and another round starts,
		// even though that looper may already be idle again.
		if (kit::busySince == seen && idle())
			return true;
	}
}

bool kit::WaitForRunning(bigtime_t timeout)
{
	std::unique_lock<std::mutex> guard(kit::idleMutex);
	// Returns at once when a run has already begun, and false when the timeout passes first.
	return kit::idleChanged.wait_for(guard, std::chrono::microseconds(timeout),
		[] { return kit::running; });
}
