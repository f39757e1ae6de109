// BMessenger: a weak reference to a handler inside its looper.
#include "Messenger.h"

#include "Application.h"
#include "ControlClient.h"
#include "ControlSocketPath.h"

#include <cstdlib>
#include <cstring>

#include "Handler.h"
#include "Looper.h"
#include "LooperPort.h"

// Addresses a handler either through a weak reference to its looper's port plus a token, or
// through the path of another application's control socket. The constructors choose one of the
// two, and a non-empty path takes precedence in SendMessage and IsValid. The port is locked only
// for the length of a call, so a messenger does not keep a looper's port alive.
BMessenger::BMessenger() : handlerToken(0) {}

BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result)
	: handlerToken(0)
{
	status_t status = B_BAD_HANDLER;
	const BLooper* target = looper;
	if (handler != NULL) {
		target = handler->Looper();
		// A handler that belongs to another looper than the one given is refused with
		// B_BAD_HANDLER, as is one with no looper.
		if (target != NULL && looper != NULL && looper != target)
			target = NULL;
	}
	if (target != NULL) {
		port = target->Port();
		handlerToken = handler != NULL && handler != target ? handler->Token() : 0;
		status = B_OK;
	}
	if (result != NULL)
		*result = status;
}

BMessenger::BMessenger(const char* signature, team_id team, status_t* result)
	: handlerToken(0)
{
	status_t status = B_BAD_VALUE;
	if (signature != NULL && be_app != NULL && strcmp(be_app->Signature(), signature) == 0) {
		port = be_app->Port();
		status = B_OK;
	} else if (signature != NULL) {
		// The display the dock runs on, chosen as the dock chooses its desktop.
		const char* display = getenv("WAYLAND_DISPLAY");
		if (display == NULL || display[0] == '\0')
			display = getenv("DISPLAY");
		std::string path, error;
		status = B_BAD_PORT_ID;
		if (display != NULL && display[0] != '\0'
			&& kit::ControlSocketPath(signature, display, &path, &error)) {
			remotePath = path;
			// Means only that a path could be formed; nothing has been contacted yet.
			status = B_OK;
		}
	}
	if (result != NULL)
		*result = status;
}

BMessenger::BMessenger(const BMessenger& other) = default;
BMessenger& BMessenger::operator=(const BMessenger& other) = default;
BMessenger::~BMessenger() = default;

status_t BMessenger::SendMessage(uint32 what) const
{
	BMessage message(what);
	return SendMessage(&message);
}

status_t BMessenger::SendMessage(BMessage* message) const
{
	if (message == NULL)
		return B_BAD_VALUE;
	if (!remotePath.empty())
		return kit::SendToControlSocket(remotePath, *message);
	std::shared_ptr<kit::LooperPort> target = port.lock();
	if (!target)
		return B_BAD_PORT_ID;
	// A copy is posted, so the caller keeps its message and may reuse it at once.
	return target->Post(std::make_unique<BMessage>(*message), handlerToken);
}

bool BMessenger::IsValid() const
{
	if (!remotePath.empty())
		return true;
	std::shared_ptr<kit::LooperPort> target = port.lock();
	if (!target)
		return false;
	return target->IsOpen();
}

// Compares the ownership of the ports rather than their addresses, so two messengers to the same
// port stay equal after it has gone.
bool BMessenger::operator==(const BMessenger& other) const
{
	return !port.owner_before(other.port) && !other.port.owner_before(port)
		&& handlerToken == other.handlerToken && remotePath == other.remotePath;
}
