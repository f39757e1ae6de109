// Commands from the control port, let through while their sender waits.
#include "ControlGate.h"

#include "ControlTickets.h"
#include "Looper.h"
#include "Message.h"

namespace kit {

const char* const ControlGate::kTicketField = "kit:ticket";
const char* const ControlGate::kStatusField = "kit:status";

ControlGate::ControlGate(BLooper* application, ControlTickets* tickets)
	: BHandler("control port"), application(application), tickets(tickets)
{
	if (application->Lock()) {
		application->AddHandler(this);
		application->Unlock();
	}
}

ControlGate::~ControlGate()
{
	if (application->Lock()) {
		application->RemoveHandler(this);
		application->Unlock();
	}
}

void ControlGate::MessageReceived(BMessage* message)
{
	int64 ticket;
	if (message->FindInt64(kTicketField, &ticket) != B_OK)
		return;
	message->RemoveName(kTicketField);
	if (!tickets->Claim(uint64(ticket)))
		return;
	// As if it had been posted to the application itself.
	application->DispatchMessage(message, application);
	int32 status;
	if (message->FindInt32(kStatusField, &status) != B_OK || status > B_OK)
		status = B_OK;
	tickets->Settle(uint64(ticket), status);
}

}  // namespace kit
