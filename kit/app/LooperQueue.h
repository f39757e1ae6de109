// A looper's message queue: FIFO, appended to under its own mutex from any
// thread, taken from by the one loop thread, and counted in the idle
// registry while it has work.
#pragma once

#include "Message.h"
#include "OS.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace kit {

struct Envelope {
	std::unique_ptr<BMessage> message;
	int32 target;   // handler token; 0 for the looper itself
};

// A looper's FIFO queue. Any thread may post; one loop thread takes.
// Invariant: the queue counts as busy in the idle registry exactly from the
// first post after its loop has started until the loop finds it empty again
// (or it closes), so the idle wait covers the message being dispatched.
class LooperQueue {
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

}  // namespace kit
