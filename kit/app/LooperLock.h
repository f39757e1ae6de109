// The lock of one looper, shared by its thread and any thread that locks
// it from outside.
#pragma once

#include "OS.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace kit {

// The looper lock: recursive for its owner, and handed over in the order it
// was asked for, as a kernel semaphore does. Each first-level Lock draws a
// ticket and the lock serves tickets in turn, so a thread that asks while the
// looper dispatches gets it before the loop can take it back for its next
// message. Invariant, while alive: tickets below `serving` are done; the
// holder, if any (`depth` > 0), has ticket `serving`; every waiter holds one
// of the tickets up to `nextTicket`. Once dead, every Lock fails and nothing
// is held.
class LooperLock {
public:
	bool Lock();            // false once dead
	void Unlock();
	bool HeldByCaller() const;
	// Releases every level the calling thread holds; returns how many.
	int32 UnlockAll();
	void MarkDead();
	// Threads waiting for their turn (not counting the holder).
	int32 Waiting() const;

private:
	void Release();   // under mutex, by the holder

	mutable std::mutex mutex;
	std::condition_variable turn;
	uint64 nextTicket = 0;
	uint64 serving = 0;
	std::thread::id owner;
	int32 depth = 0;
	bool alive = true;
};

}  // namespace kit
