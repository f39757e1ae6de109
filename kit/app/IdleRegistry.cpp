// Idle accounting of loopers, and the waits on it.
#include "IdleRegistry.h"

#include "Desktop.h"
#include "LooperIdle.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kit {

namespace {

std::mutex idleMutex;
std::condition_variable idleChanged;
int32 busyLoopers = 0;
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
	std::unique_lock<std::mutex> guard(kit::idleMutex);
	return kit::idleChanged.wait_for(guard, std::chrono::microseconds(timeout),
		[] { return kit::busyLoopers == 0 && kit::startingApps == 0; });
}

bool kit::WaitForRunning(bigtime_t timeout)
{
	std::unique_lock<std::mutex> guard(kit::idleMutex);
	return kit::idleChanged.wait_for(guard, std::chrono::microseconds(timeout),
		[] { return kit::running; });
}
