// BMessageQueue: a look into a looper's queue, under the queue's own mutex.
#include "MessageQueue.h"

#include "LooperPort.h"
#include "Message.h"

#include <mutex>

BMessage* BMessageQueue::FindMessage(uint32 what, int32 index) const
{
	std::lock_guard<std::mutex> guard(port->queueMutex);
	for (const kit::Envelope& envelope : port->queue) {
		if (envelope.message->what != what)
			continue;
		if (index-- == 0)
			return envelope.message.get();
	}
	return NULL;
}

int32 BMessageQueue::CountMessages() const
{
	std::lock_guard<std::mutex> guard(port->queueMutex);
	return (int32)port->queue.size();
}

bool BMessageQueue::IsEmpty() const
{
	return CountMessages() == 0;
}
