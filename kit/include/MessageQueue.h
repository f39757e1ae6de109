// A read-only look into a looper's queue: what is waiting behind the
// message being dispatched.
//
// Only the looper's own thread may look, while it dispatches: the messages
// found stay in the queue and are only taken out by that same thread, so a
// pointer returned here is good until the dispatch returns. Posts from other
// threads may add messages at any time.
#pragma once

#include "SupportDefs.h"

#include <memory>

class BMessage;

namespace kit { class LooperPort; }

class BMessageQueue {
public:
	// The `index`-th waiting message with this code (from 0), or NULL.
	BMessage* FindMessage(uint32 what, int32 index = 0) const;
	int32 CountMessages() const;
	bool IsEmpty() const;

	// kit-internal
	explicit BMessageQueue(kit::LooperPort* port) : port(port) {}

private:
	kit::LooperPort* port;
};
