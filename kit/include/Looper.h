// A thread with a FIFO message queue and a lock.
//
// PostMessage may be called from any thread: it queues a copy and returns at
// once. The looper's thread takes one message at a time, holds the lock while
// it dispatches it, and hands codes it does not handle itself to the target
// handler's MessageReceived. Messages for a handler that has gone are
// dropped. A post to a looper that has quit returns B_BAD_PORT_ID.
//
// Lock/Unlock: one lock per looper, recursive for its owner; the looper's
// own loop takes it for every dispatch, so a caller holding it never
// overlaps a dispatch.
#pragma once

#include "AppDefs.h"
#include "Handler.h"
#include "OS.h"

#include <memory>

class BMessage;
class BMessageQueue;

namespace kit { class LooperPort; }

class BLooper : public BHandler {
public:
	explicit BLooper(const char* name = NULL);
	virtual ~BLooper();

	status_t PostMessage(uint32 what);
	status_t PostMessage(BMessage* message);
	status_t PostMessage(BMessage* message, BHandler* target);

	virtual void DispatchMessage(BMessage* message, BHandler* target);
	virtual void MessageReceived(BMessage* message);
	virtual bool QuitRequested();

	// Starts the looper's thread (a window starts it at its first Show).
	virtual thread_id Run();
	// Ends the loop. From another thread the caller must hold the lock; the
	// looper is deleted once its thread has ended.
	virtual void Quit();

	bool Lock();
	void Unlock();
	bool IsLocked() const;   // locked by the calling thread

	void AddHandler(BHandler* handler);
	bool RemoveHandler(BHandler* handler);

	// What is waiting in the queue; see MessageQueue.h for who may look.
	BMessageQueue* MessageQueue() const;

	// kit-internal
	std::shared_ptr<kit::LooperPort> Port() const { return port; }

protected:
	// The loop body: runs on the looper's thread until Quit.
	void Loop();
	// Ends the loop without deleting the looper (the application's Run).
	void StopLoop();

private:
	friend class BMessenger;
	static void ThreadEntry(BLooper* looper);

	std::shared_ptr<kit::LooperPort> port;
	std::unique_ptr<BMessageQueue> queue;
};
