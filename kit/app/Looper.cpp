// BLooper: one thread, one FIFO queue, one lock.
//
// The queue is appended to under its own mutex and drained one message at a
// time; each message is dispatched with the looper lock held and nothing
// else. The shared LooperPort outlives the object, so late posts and locks
// fail cleanly.
#include "Looper.h"

#include "FinishingLoopers.h"
#include "LooperPort.h"
#include "Message.h"
#include "MessageQueue.h"

#include <pthread.h>
#include <string>


BLooper::BLooper(const char* name)
	: BHandler(name), port(std::make_shared<kit::LooperPort>(this)),
	  queue(std::make_unique<BMessageQueue>(port.get()))
{
	BHandler::looper = this;
}

BLooper::~BLooper()
{
	port->Close();
	// A looper deleting itself on its own thread is waited for by the
	// application (JoinFinishing); any other thread is joined here.
	if (port->JoinableHere()) {
		port->UnlockAll();
		port->JoinThread();
	}
	for (BHandler* handler : port->TakeHandlers())
		handler->looper = NULL;
	port->MarkDead();
	BHandler::looper = NULL;
}

status_t BLooper::PostMessage(uint32 what)
{
	BMessage message(what);
	return PostMessage(&message, this);
}

status_t BLooper::PostMessage(BMessage* message)
{
	return PostMessage(message, this);
}

status_t BLooper::PostMessage(BMessage* message, BHandler* target)
{
	if (message == NULL)
		return B_BAD_VALUE;
	int32 token = target == NULL || target == this ? 0 : target->Token();
	// Our own reference: the loop may take the message and delete us before
	// Post has woken it.
	std::shared_ptr<kit::LooperPort> keep = port;
	return keep->Post(std::make_unique<BMessage>(*message), token);
}

BMessageQueue* BLooper::MessageQueue() const
{
	return queue.get();
}

void BLooper::DispatchMessage(BMessage* message, BHandler* target)
{
	if (message->what == B_QUIT_REQUESTED && target == this) {
		if (QuitRequested())
			Quit();
		return;
	}
	target->MessageReceived(message);
}

void BLooper::MessageReceived(BMessage* message)
{
}

bool BLooper::QuitRequested()
{
	return true;
}

thread_id BLooper::Run()
{
	if (port->Start())
		port->StartThread([this] { ThreadEntry(this); });
	return 1;
}

void BLooper::ThreadEntry(BLooper* looper)
{
	std::shared_ptr<kit::LooperPort> port = looper->port;
	port->ServeOn(std::this_thread::get_id());
	// Named for top -H and debuggers; the kernel keeps 15 bytes.
	std::string name = looper->Name() != NULL ? looper->Name() : "looper";
	pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
	looper->Loop();
	if (!port->Lock()) {
		port->SetDone();
		return;
	}
	if (port->QuittingItself() && port->Looper() != NULL) {
		// Quit on our own thread: nobody will join us, so we delete the looper.
		// Marked dead under the lock first, so no other thread can lock it again.
		BLooper* dying = port->Looper();
		port->MarkDead();
		delete dying;
		// Nobody joins a thread that ended its own looper: it is let go, and
		// says it is done for whoever waits (the application, JoinFinishing).
		port->DetachThread();
		port->SetDone();
		return;
	}
	port->Unlock();
	port->SetDone();
}

void BLooper::Loop()
{
	std::shared_ptr<kit::LooperPort> keep = port;
	kit::Envelope envelope;
	while (keep->Next(&envelope)) {
		if (!keep->Lock())
			break;
		bool closed = !keep->IsOpen();
		if (!closed) {
			BHandler* target = envelope.target != 0 ? keep->FindHandler(envelope.target) : this;
			if (target != NULL)
				DispatchMessage(envelope.message.get(), target);
		}
		bool quit = keep->QuittingItself();
		keep->Unlock();
		envelope.message.reset();
		if (quit || closed)
			break;
	}
	keep->Finish();
}

void BLooper::StopLoop()
{
	port->Close();
}

void BLooper::Quit()
{
	std::shared_ptr<kit::LooperPort> keep = port;
	if (keep->OnLoopThread()) {
		keep->MarkQuittingItself();
		kit::AddFinishing(keep);
		keep->Close();
		return;
	}
	if (keep->QuittingItself()) {
		// Its own thread is already quitting it and will delete it.
		keep->UnlockAll();
		return;
	}
	keep->Close();
	keep->UnlockAll();
	keep->JoinThread();
	delete this;
}

bool BLooper::Lock()
{
	return port->Lock();
}

void BLooper::Unlock()
{
	port->Unlock();
}

bool BLooper::IsLocked() const
{
	return port->LockedByCaller();
}

void BLooper::AddHandler(BHandler* handler)
{
	if (handler == NULL || handler == this)
		return;
	port->AddHandler(handler);
	handler->looper = this;
}

bool BLooper::RemoveHandler(BHandler* handler)
{
	if (!port->RemoveHandler(handler))
		return false;
	handler->looper = NULL;
	return true;
}
