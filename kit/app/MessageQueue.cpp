// BMessageQueue: a look into a looper's queue, through the queue's own operations.
#include "MessageQueue.h"

#include "LooperPort.h"

BMessage* BMessageQueue::FindMessage(uint32 what, int32 index) const
{
	return port->FindWaiting(what, index);
}

int32 BMessageQueue::CountMessages() const
{
	return port->CountWaiting();
}

bool BMessageQueue::IsEmpty() const
{
	return CountMessages() == 0;
}
