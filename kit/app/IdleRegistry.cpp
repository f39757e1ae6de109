// Idle accounting of loopers, and the waits on it.
#include "IdleRegistry.h"

#include "Desktop.h"
#include "LooperIdle.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kit {

namespace {

std::mutex idleMutex;
std::condition_variable idleChanged;
int32 busyLoopers = 0;
uint64 busySince = 0;   // looper wake-ups so far: WaitForIdle sees one during its sync
int32 startingApps = 0;
bool running = false;

// A run begun on the desktop that is going no longer counts for WaitForRunning.
struct ForgetsOldDesktop {
	ForgetsOldDesktop() { desktop::OnReplace([] { RunStarted(false); }); }
} forgetsOldDesktop;

}  // namespace

void IdleAdd(int32 delta)
{
	std::lock_guard<std::mutex> guard(idleMutex);
	busyLoopers += delta;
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

}  // namespace kit

bool kit::WaitForIdle(bigtime_t timeout)
{
	auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(timeout);
	auto idle = [] { return kit::busyLoopers == 0 && kit::startingApps == 0; };
	for (;;) {
		std::unique_lock<std::mutex> guard(kit::idleMutex);
		if (!kit::idleChanged.wait_until(guard, end, idle))
			return false;
		uint64 seen = kit::busySince;
		guard.unlock();
		// The desktop may still hold notices for the loopers; idle once it
		// has told them and no looper woke meanwhile.
		auto left = std::chrono::duration_cast<std::chrono::microseconds>(
			end - std::chrono::steady_clock::now());
		if (!desktop::SyncInstalled(std::max<bigtime_t>(left.count(), 0)))
			return false;
		guard.lock();
		if (kit::busySince == seen && idle())
			return true;
	}
}

bool kit::WaitForRunning(bigtime_t timeout)
{
	std::unique_lock<std::mutex> guard(kit::idleMutex);
	return kit::idleChanged.wait_for(guard, std::chrono::microseconds(timeout),
		[] { return kit::running; });
}
