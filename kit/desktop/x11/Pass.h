// The work one pass of the X11 desktop's loop collects from its events and
// does once: motion floods collapse into one pointer query, property storms
// into one read per window and property. Only the loop thread (and the set-up
// before it) holds a Pass.
#pragma once

#include "Notices.h"

#include <xcb/xcb.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace x11 {

// What a pass tells the kit once it is done, in order.
using Delivery = desktop::Delivery;

struct Pass {
	std::vector<Delivery> deliveries;
	// Our windows.
	bool pointer = false;          // the pointer moved: watchers are told where
	// Where it is, when an event after the last raw motion said so: no
	// query needed then. `pointerState` is a core event's button state.
	bool pointerKnown = false;
	BPoint pointerAt;
	uint16_t pointerState = 0;
	bool restack = false;          // a managed window rose above ours
	bool screen = false;           // RandR: the screen or its monitors changed
	// The roster: the root's properties that changed...
	bool clientList = false;
	bool active = false;
	bool wmCheck = false;
	// ...a client property that decides whether the active window covers
	// the screen...
	bool cover = false;
	// ...the clients' properties to read again (a bit per row of the
	// roster's table), the clients destroyed and the processes ended.
	std::map<xcb_window_t, uint32> properties;
	std::set<xcb_window_t> destroyed;
	std::vector<int32> ended;
};

}  // namespace x11
