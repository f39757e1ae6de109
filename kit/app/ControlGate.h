// The control port's handler on the application's looper: commands from
// peers come through it, so that on the application's thread, just before
// the command would be dispatched, it can ask whether the sender still
// waits. A command whose ticket is refused is dropped unseen; one carried
// out is settled once the application has handled it: B_OK, unless the
// application added an int32 "kit:status" to the message it handled, which
// then says why it could not (B_BUSY, B_UNSUPPORTED, ...).
//
// Added to and removed from the application under its lock; MessageReceived
// runs on the application's thread.
#pragma once

#include "Handler.h"

class BLooper;

namespace kit {

class ControlTickets;

class ControlGate : public BHandler {
public:
	ControlGate(BLooper* application, ControlTickets* tickets);
	~ControlGate() override;

	// The field that carries a command's ticket through the queue.
	static const char* const kTicketField;
	// The field a handler adds to say it could not do the command.
	static const char* const kStatusField;

	void MessageReceived(BMessage* message) override;

private:
	BLooper* application;
	ControlTickets* tickets;
};

}  // namespace kit
