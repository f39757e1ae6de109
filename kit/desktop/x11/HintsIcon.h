// The icon a classic X application sets: the pixmap (and mask) its WM_HINTS
// names, read back with GetImage in whatever depth and layout the server
// uses, and decoded by IconPixmap.h.
//
// The hints are another client's word: a pixmap counts only when it is one
// (not a window, whose pixels would be whatever covers it on the screen),
// of the hinting client itself, on our screen, of a depth the screen has a
// visual for (or a bitmap), and no bigger than kMaxIconSide a side.
#pragma once

#include "Desktop.h"

#include <xcb/xcb.h>

namespace x11 {

// False when `window` names no usable icon pixmap; errors (a pixmap freed
// meanwhile, a window gone) are a miss too.
bool IconFromWmHints(xcb_connection_t* connection, const xcb_screen_t* screen,
	xcb_window_t window, int32 size, desktop::Icon* icon);

}  // namespace x11
