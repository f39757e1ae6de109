// Queue, lock and idle accounting of loopers.
#include "LooperPort.h"

#include "Desktop.h"

#include <algorithm>

namespace kit {

namespace {

std::mutex idleMutex;
std::condition_variable idleChanged;
int32 busyLoopers = 0;
int32 startingApps = 0;
bool running = false;

std::mutex windowsMutex;
std::vector<std::shared_ptr<LooperPort>> windowPorts;

}  // namespace

void IdleAdd(int32 delta)
{
	std::lock_guard<std::mutex> guard(idleMutex);
	busyLoopers += delta;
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

status_t LooperPort::Post(std::unique_ptr<BMessage> message, int32 target)
{
	{
		std::lock_guard<std::mutex> guard(queueMutex);
		if (!open)
			return B_BAD_PORT_ID;
		queue.push_back(Envelope{std::move(message), target});
		if (started && !busy) {
			busy = true;
			IdleAdd(1);
		}
	}
	// Woken after the unlock, the loop thread finds the queue free instead
	// of sleeping again on our lock: two system calls fewer per message.
	// The caller's reference keeps this port, and its condition, alive.
	queueReady.notify_one();
	return B_OK;
}

bool LooperPort::Next(Envelope* out)
{
	std::unique_lock<std::mutex> guard(queueMutex);
	while (queue.empty() && open) {
		if (busy) {
			busy = false;
			IdleAdd(-1);
		}
		queueReady.wait(guard);
	}
	if (!open) {
		// Whatever is still queued is dropped with the looper.
		queue.clear();
		if (busy) {
			busy = false;
			IdleAdd(-1);
		}
		return false;
	}
	*out = std::move(queue.front());
	queue.pop_front();
	return true;
}

void LooperPort::Start()
{
	std::lock_guard<std::mutex> guard(queueMutex);
	started = true;
	if (!queue.empty() && !busy && open) {
		busy = true;
		IdleAdd(1);
	}
}

bool LooperPort::OnLoopThread()
{
	std::lock_guard<std::mutex> guard(queueMutex);
	return started && loopThread == std::this_thread::get_id();
}

void LooperPort::Finish()
{
	std::lock_guard<std::mutex> guard(queueMutex);
	open = false;
	queue.clear();
	if (busy) {
		busy = false;
		IdleAdd(-1);
	}
}

void LooperPort::Close()
{
	std::lock_guard<std::mutex> guard(queueMutex);
	open = false;
	queueReady.notify_all();
}

bool LooperPort::Lock()
{
	std::unique_lock<std::mutex> guard(lockMutex);
	std::thread::id self = std::this_thread::get_id();
	if (depth > 0 && owner == self) {
		depth++;
		return true;
	}
	lockFree.wait(guard, [this] { return depth == 0 || !alive; });
	if (!alive)
		return false;
	owner = self;
	depth = 1;
	return true;
}

void LooperPort::Unlock()
{
	std::lock_guard<std::mutex> guard(lockMutex);
	if (depth == 0 || owner != std::this_thread::get_id())
		return;
	if (--depth == 0) {
		owner = std::thread::id();
		lockFree.notify_all();
	}
}

bool LooperPort::LockedByCaller()
{
	std::lock_guard<std::mutex> guard(lockMutex);
	return depth > 0 && owner == std::this_thread::get_id();
}

int32 LooperPort::UnlockAll()
{
	std::lock_guard<std::mutex> guard(lockMutex);
	if (depth == 0 || owner != std::this_thread::get_id())
		return 0;
	int32 levels = depth;
	depth = 0;
	owner = std::thread::id();
	lockFree.notify_all();
	return levels;
}

void LooperPort::MarkDead()
{
	std::lock_guard<std::mutex> guard(lockMutex);
	alive = false;
	looper = nullptr;
	depth = 0;
	owner = std::thread::id();
	lockFree.notify_all();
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
		ports.swap(*finishing);
	}
	for (const std::shared_ptr<LooperPort>& port : ports) {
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
	return windowPorts;
}

}  // namespace kit

bool desktop::WaitForIdle(bigtime_t timeout)
{
	std::unique_lock<std::mutex> guard(kit::idleMutex);
	return kit::idleChanged.wait_for(guard, std::chrono::microseconds(timeout),
		[] { return kit::busyLoopers == 0 && kit::startingApps == 0; });
}

bool desktop::WaitForRunning(bigtime_t timeout)
{
	std::unique_lock<std::mutex> guard(kit::idleMutex);
	return kit::idleChanged.wait_for(guard, std::chrono::microseconds(timeout),
		[] { return kit::running; });
}
