// The looper lock: recursive, and served in the order it was asked for.
#include "LooperLock.h"

namespace kit {

bool LooperLock::Lock()
{
	std::unique_lock<std::mutex> guard(mutex);
	std::thread::id self = std::this_thread::get_id();
	if (depth > 0 && owner == self) {
		depth++;
		return true;
	}
	if (!alive)
		return false;
	uint64 ticket = nextTicket++;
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
	turn.notify_all();
}

int32 LooperLock::Waiting() const
{
	std::lock_guard<std::mutex> guard(mutex);
	if (!alive)
		return 0;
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

}  // namespace kit
