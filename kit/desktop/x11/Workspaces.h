// Bringing a window on another workspace to the front, as pagers do: first
// to its workspace (_NET_CURRENT_DESKTOP), then the activation. Asked only
// to activate, some managers pull the window over to the current workspace
// and others only flag it. Sticky windows (on every workspace) stay put.
#pragma once

#include "OS.h"

#include <xcb/xcb.h>

namespace x11 {

// The workspace to switch to before activating a window on `windowDesktop`
// (null: the property is absent) while `current` is shown of `count`
// (null: not announced): false when there is none to switch to (the same
// one, a sticky window, a number beyond the count, nothing known).
bool WorkspaceToShow(const uint32* windowDesktop, const uint32* current, const uint32* count,
	uint32* target);

// _NET_WM_DESKTOP, _NET_CURRENT_DESKTOP and _NET_NUMBER_OF_DESKTOPS.
struct WorkspaceAtoms {
	xcb_atom_t windowDesktop, currentDesktop, desktopCount;
};

// Asks the manager for the workspace of `window` when it is another one;
// true when it asked. `time` is the user's action's server time.
bool ShowWorkspaceOf(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window,
	uint32 time, const WorkspaceAtoms& atoms);

}  // namespace x11
