// The shared state of one looper: its queue, its lock and its thread.
//
// It outlives the BLooper object (messengers and the desktop's sinks hold it),
// so a post or a lock on a looper that has gone fails cleanly instead of
// touching freed memory. Lock order: lockMutex and queueMutex are never held
// together; the idle registry's mutex is a leaf under either.
#pragma once

#include "Message.h"
#include "OS.h"

#include <condition_variable>
#include <deque>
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

struct LooperPort {
	// queue, under queueMutex
	std::mutex queueMutex;
	std::condition_variable queueReady;
	std::deque<Envelope> queue;
	bool open = true;       // accepts posts
	bool started = false;   // a loop runs (or ran) on a thread
	bool busy = false;      // counted in the idle registry

	// the looper lock, under lockMutex
	std::mutex lockMutex;
	std::condition_variable lockFree;
	std::thread::id owner;
	int32 depth = 0;
	bool alive = true;      // the BLooper object exists
	BLooper* looper = nullptr;

	std::vector<BHandler*> handlers;   // under the looper lock

	std::thread thread;
	std::thread::id loopThread;        // under queueMutex
	bool selfQuit = false;  // Quit was called on the looper's own thread (under the lock)
	// Set by a looper's own thread once it has deleted the looper it quit.
	std::mutex doneMutex;
	std::condition_variable doneChanged;
	bool done = false;
	void SetDone();
	void WaitDone();

	bool OnLoopThread();

	status_t Post(std::unique_ptr<BMessage> message, int32 target);
	// Blocks until a message is queued (true) or the port is closed and empty (false).
	bool Next(Envelope* out);
	void Start();
	void Close();
	// The loop has ended: drops what is queued and stops counting as busy.
	void Finish();

	bool Lock();            // false once the looper has gone
	void Unlock();
	bool LockedByCaller();
	// Releases every level the calling thread holds; returns how many.
	int32 UnlockAll();
	void MarkDead();
};

// The idle registry behind desktop::WaitForIdle.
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
