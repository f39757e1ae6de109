// Who holds a display: an ICCCM manager selection, as window and compositing
// managers use one. The running program owns the selection through a window
// of its own; a second one sees it owned and leaves it be. The server lets
// it go when the owner's connection ends, however the program ends, so a
// crash leaves nothing stale behind (unlike a socket file).
#pragma once

#include "OS.h"

#include <xcb/xcb.h>

#include <atomic>
#include <string>

namespace x11 {

// The selection's name for a program's signature on one screen: "_" and the
// signature's last part in upper case (letters and digits kept, the rest
// '_'), then "_S" and the screen: "_CORVANE_DOCK_S0".
std::string ManagerSelectionName(const std::string& signature, int screenNumber);

class ManagerSelection {
public:
	enum Outcome { kAcquired, kHeld, kFailed };

	// Makes the owner window on `root`; nothing is claimed yet. `manager` is
	// the MANAGER atom, for the announcement.
	ManagerSelection(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t manager);
	~ManagerSelection();
	ManagerSelection(const ManagerSelection&) = delete;
	ManagerSelection& operator=(const ManagerSelection&) = delete;

	// Takes `name` unless someone holds it (kHeld), with the server grabbed
	// so that two programs starting at once cannot both take it; tells the
	// screen (a MANAGER message on the root). `time` is a server time, as
	// the selection wants. kFailed when the server would not give it.
	Outcome Acquire(const std::string& name, uint32 time);
	// A request or notice about our selection (true: it was ours, and it is
	// handled): conversions are refused, as we hand out no data; a clear
	// means another client took it by force.
	bool Handle(const xcb_generic_event_t* event);
	bool Held() const { return held; }
	xcb_window_t Owner() const { return owner; }

private:
	xcb_connection_t* connection;
	xcb_window_t root;
	xcb_atom_t manager;
	xcb_window_t owner = 0;
	xcb_atom_t selection = XCB_ATOM_NONE;
	std::atomic<bool> held{false};
};

}  // namespace x11
