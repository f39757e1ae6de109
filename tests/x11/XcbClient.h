// Small xcb helpers shared by the test X clients (each its own program).
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

namespace xcbclient {

// The atom of `name`, made if need be; XCB_ATOM_NONE when the server fails.
inline xcb_atom_t Atom(xcb_connection_t* connection, const std::string& name)
{
	xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection,
		xcb_intern_atom(connection, 0, name.size(), name.c_str()), nullptr);
	xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
	free(reply);
	return atom;
}

// A round trip: everything sent before it has been handled by the server.
inline void Sync(xcb_connection_t* connection)
{
	free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// Unmaps `window` as a client withdraws it: ICCCM asks for a synthetic
// unmap on the root as well, which tells the manager.
inline void Withdraw(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window)
{
	xcb_unmap_window(connection, window);
	xcb_unmap_notify_event_t e{};
	e.response_type = XCB_UNMAP_NOTIFY;
	e.event = root;
	e.window = window;
	xcb_send_event(connection, 0, root,
		XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
		reinterpret_cast<const char*>(&e));
}

}  // namespace xcbclient
