// The record of one kit window, shared by the two halves of WindowHost:
// WindowHost.cpp (the windows and their frames) and WindowInput.cpp (the
// pointer). Guarded by the host's lock.
#pragma once

#include "PointerRouter.h"
#include "WindowHost.h"

namespace x11 {

// One kit window.
struct WindowHost::Native {
	desktop::WindowHandle handle = 0;
	xcb_window_t window = 0;
	desktop::WindowSink* sink = nullptr;
	Geometry geometry;          // the frame; the border lies outside it
	int32 border = 0;
	bool mapped = false;
	bool placePending = false;  // hidden: its geometry waits for the next Show
	desktop::PointerTrack pointer;
	bool tracking = false;      // its motion events tell where the pointer is (Track)
	uint64 shown = 0;           // when last shown: the later, the higher
	xcb_pixmap_t pixmap = 0;    // the last presented frame
	xcb_gcontext_t gc = 0;
	int32 pixmapWidth = 0, pixmapHeight = 0;
};

}  // namespace x11
