// The shared state of one looper: its queue, its lock, its handlers and its
// thread.
//
// It outlives the BLooper object (messengers and the desktop's sinks hold it),
// so a post or a lock on a looper that has gone fails cleanly instead of
// touching freed memory. Lock order: the queue's and the lock's own mutexes
// are never held together; the idle registry's mutex is a leaf under either.
#pragma once

#include "LooperLock.h"
#include "LooperQueue.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class BHandler;
class BLooper;

namespace kit {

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
	LooperQueue queue;
	LooperLock lock;
	BLooper* looper;
	bool selfQuit = false;
	std::vector<BHandler*> handlers;
	std::thread thread;   // started and joined under the lock's protocol

	std::mutex doneMutex;
	std::condition_variable doneChanged;
	bool done = false;
};

}  // namespace kit
