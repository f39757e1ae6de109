// The display's manager selection (ICCCM 2.8).
#include "ManagerSelection.h"

#include "X11Internal.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace x11 {

namespace {

// Claims a named X selection for a window of its own and answers events about it afterwards. The
// constructor makes that window, Acquire interns the name, takes the selection if it is vacant and
// announces it, and Handle must then be fed the connection's events. Until Acquire has interned an
// atom, Handle turns every event away. The held flag rises on a successful Acquire and falls when
// a clear arrives.
xcb_atom_t InternAtom(xcb_connection_t* c, const std::string& name)
{
	xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c,
		xcb_intern_atom(c, 0, uint16_t(name.size()), name.c_str()), nullptr);
	xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
	free(reply);
	return atom;
}

xcb_window_t OwnerOf(xcb_connection_t* c, xcb_atom_t selection)
{
	xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(c,
		xcb_get_selection_owner(c, selection), nullptr);
	xcb_window_t owner = reply != nullptr ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
	free(reply);
	return owner;
}

}  // namespace

std::string ManagerSelectionName(const std::string& signature, int screenNumber)
{
	// Only what follows the last dot or slash counts: "x-vnd.foo-bar" on screen 0 becomes
	// "_FOO_BAR_S0". The part is cut at 64 characters, and a negative screen number counts as 0.
	size_t dot = signature.find_last_of("./");
	std::string last = dot == std::string::npos ? signature : signature.substr(dot + 1);
	std::string name = "_";
	for (char c : last.substr(0, 64))
		name.push_back(std::isalnum((unsigned char)c) ? char(std::toupper((unsigned char)c)) : '_');
	return name + "_S" + std::to_string(screenNumber < 0 ? 0 : screenNumber);
}

ManagerSelection::ManagerSelection(xcb_connection_t* connection, xcb_window_t root,
	xcb_atom_t manager)
	: connection(connection), root(root), manager(manager)
{
	owner = xcb_generate_id(connection);
	// Override-redirect, the one value set here, keeps window managers from handling the window.
	// It is input-only and never mapped here, serving just as the selection's owner.
	uint32_t values[] = {1};
	xcb_create_window(connection, XCB_COPY_FROM_PARENT, owner, root, -1, -1, 1, 1, 0,
		XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, values);
}

ManagerSelection::~ManagerSelection()
{
	// The server drops a selection whose owner window is destroyed, so this also gives up the
	// claim. The connection must still be open.
	xcb_destroy_window(connection, owner);
	xcb_flush(connection);
}

ManagerSelection::Outcome ManagerSelection::Acquire(const std::string& name, uint32 time)
{
	// The name holds the signature and the screen, so it is interned here.
	selection = InternAtom(connection, name);
	if (selection == XCB_ATOM_NONE || manager == XCB_ATOM_NONE)
		return kFailed;
	// Check and claim must happen under one grab, or another client could take the selection
	// between them. Every path from here has to reach the ungrab.
	xcb_grab_server(connection);
	bool vacant = OwnerOf(connection, selection) == XCB_WINDOW_NONE;
	if (vacant)
		xcb_set_selection_owner(connection, owner, selection, time);
	// SetSelectionOwner has no reply, and the server ignores it when the time is older than the
	// last change or ahead of its clock, so the owner is read back.
	bool ours = vacant && OwnerOf(connection, selection) == owner;
	xcb_ungrab_server(connection);
	if (!vacant) {
		// Without a flush the ungrab could wait in the output buffer while other clients stay
		// locked out.
		xcb_flush(connection);
		return kHeld;
	}
	if (!ours) {
		xcb_flush(connection);
		return kFailed;
	}
	held = true;
	// Clients waiting for a manager listen on the root's structure.
	SendClientMessage(connection, root, root, manager, {time, selection, owner},
		XCB_EVENT_MASK_STRUCTURE_NOTIFY);
	xcb_flush(connection);
	return kAcquired;
}

bool ManagerSelection::Handle(const xcb_generic_event_t* event)
{
	if (selection == XCB_ATOM_NONE)
		return false;
	// The top bit only marks events sent by another client, so it is masked off before comparing
	// types.
	switch (event->response_type & 0x7f) {
		case XCB_SELECTION_REQUEST: {
			auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
			if (request->owner != owner || request->selection != selection)
				return false;
			// Refused: property None tells the requestor there is nothing.
			xcb_selection_notify_event_t refusal{};
			refusal.response_type = XCB_SELECTION_NOTIFY;
			refusal.time = request->time;
			refusal.requestor = request->requestor;
			refusal.selection = request->selection;
			refusal.target = request->target;
			refusal.property = XCB_ATOM_NONE;
			xcb_send_event(connection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
				reinterpret_cast<const char*>(&refusal));
			return true;
		}
		case XCB_SELECTION_CLEAR: {
			auto* clear = reinterpret_cast<const xcb_selection_clear_event_t*>(event);
			if (clear->owner != owner || clear->selection != selection)
				return false;
			held = false;
			return true;
		}
		default:
			return false;
	}
}

}  // namespace x11
