// The dock's place in the stacking order while a fullscreen window is in
// use: as EWMH stacks a dock, above ordinary windows but below the active
// window when that one is fullscreen on the main screen. Our windows are
// override-redirect, so we place them ourselves: just below that window's
// frame (the root's child that holds it).
#pragma once

#include "Rect.h"

#include <xcb/xcb.h>

namespace x11 {

// The frame of `active`, a fullscreen window, when it covers the centre of
// `mainScreen`; 0 when it does not, or is gone.
xcb_window_t FullscreenCover(xcb_connection_t* connection, xcb_window_t root,
	xcb_window_t active, BRect mainScreen);

// Stacks `window` (a child of the root) directly below `cover`, or above
// every sibling when `cover` is 0.
void StackUnder(xcb_connection_t* connection, xcb_window_t window, xcb_window_t cover);

}  // namespace x11
