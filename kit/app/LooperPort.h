// The shared state of one looper: its queue, its lock and its thread.
//
// It outlives the BLooper object (messengers and the desktop's sinks hold it),
// so a post or a lock on a looper that has gone fails cleanly instead of
// touching freed memory. Lock order: the queue's and the lock's own mutexes
// are never held together; the idle registry's mutex is a leaf under either.
#pragma once

#include "Message.h"
#include "OS.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class BHandler;
class BLooper;

namespace kit {

struct Envelope {
	std::unique_ptr<BMessage> message;
	int32 target;   // handler token; 0 for the looper itself
};

// A looper's FIFO queue. Any thread may post; one loop thread takes.
// Invariant: the queue counts as busy in the idle registry exactly from the
// first post after its loop has started until the loop finds it empty again
// (or it closes), so the idle wait covers the message being dispatched.
class MessageQueue {
public:
	// B_BAD_PORT_ID once closed.
	status_t Post(std::unique_ptr<BMessage> message, int32 target);
	// Blocks until a message is queued (true) or the queue is closed (false).
	bool Next(Envelope* out);
	// A loop serves the queue from now on; false if one already did.
	bool Start();
	// The thread that runs the loop (set by that thread).
	void ServeOn(std::thread::id thread);
	bool OnLoopThread() const;
	// Refuses further posts and wakes the loop.
	void Close();
	bool IsOpen() const;
	// The loop has ended: drops what is queued and stops counting as busy.
	void Finish();
	// A look at what waits, for the loop thread only: the message stays
	// queued, and only that thread takes messages out.
	BMessage* FindWaiting(uint32 what, int32 index) const;
	int32 CountWaiting() const;

private:
	void SetBusy(bool now);   // under mutex

	mutable std::mutex mutex;
	std::condition_variable ready;
	std::deque<Envelope> queue;
	bool open = true;
	bool started = false;
	bool busy = false;
	std::thread::id loopThread;
};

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

class LooperPort {
public:
	explicit LooperPort(BLooper* looper) : looper(looper) {}

	// the queue
	status_t Post(std::unique_ptr<BMessage> message, int32 target)
	{
		return queue.Post(std::move(message), target);
	}
	bool Next(Envelope* out) { return queue.Next(out); }
	bool Start() { return queue.Start(); }
	void ServeOn(std::thread::id thread) { queue.ServeOn(thread); }
	bool OnLoopThread() const { return queue.OnLoopThread(); }
	void Close() { queue.Close(); }
	bool IsOpen() const { return queue.IsOpen(); }
	void Finish() { queue.Finish(); }
	BMessage* FindWaiting(uint32 what, int32 index) const { return queue.FindWaiting(what, index); }
	int32 CountWaiting() const { return queue.CountWaiting(); }

	// the lock
	bool Lock() { return lock.Lock(); }
	void Unlock() { lock.Unlock(); }
	bool LockedByCaller() const { return lock.HeldByCaller(); }
	int32 UnlockAll() { return lock.UnlockAll(); }
	int32 LockWaiting() const { return lock.Waiting(); }
	// The looper object is gone: it is forgotten, and the lock fails from now on.
	// Called under the lock, or once nobody holds it.
	void MarkDead();

	// Under the lock: the looper, NULL once it has gone.
	BLooper* Looper() const { return looper; }
	// Under the lock: Quit was called on the looper's own thread, which will
	// delete the looper.
	bool QuittingItself() const { return selfQuit; }
	void MarkQuittingItself() { selfQuit = true; }

	// The looper's handlers, under the lock.
	bool AddHandler(BHandler* handler);      // false if it was there already
	bool RemoveHandler(BHandler* handler);   // false if it was not there
	BHandler* FindHandler(int32 token) const;
	std::vector<BHandler*> TakeHandlers();

	// The looper's own thread (none for the application, which runs on its caller's).
	void StartThread(std::function<void()> body);
	// Whether another thread may join the looper's thread.
	bool JoinableHere() const;
	void JoinThread();    // if JoinableHere
	void DetachThread();  // by the thread itself, once it deleted its looper

	// Said by a looper's own thread once it has deleted the looper it quit.
	void SetDone();
	void WaitDone();

private:
	MessageQueue queue;
	LooperLock lock;
	BLooper* looper;
	bool selfQuit = false;
	std::vector<BHandler*> handlers;
	std::thread thread;   // started and joined under the lock's protocol

	std::mutex doneMutex;
	std::condition_variable doneChanged;
	bool done = false;
};

// The idle registry behind kit::WaitForIdle.
void IdleAdd(int32 delta);        // busy loopers
void StartingAdd(int32 delta);    // applications still in their constructor
void RunStarted(bool started);    // an application's loop began (true) or the desktop changed (false)

// Loopers that quit on their own thread: they delete themselves there, and
// the application joins those threads before it goes, so that none outlives
// the desktop.
void AddFinishing(const std::shared_ptr<LooperPort>& port);
void JoinFinishing();

// Every window's port, for the application's quit handling.
void RegisterWindow(const std::shared_ptr<LooperPort>& port);
void UnregisterWindow(const LooperPort* port);
std::vector<std::shared_ptr<LooperPort>> Windows();

}  // namespace kit
