// The loop's records of the surface host (SurfaceHost.h): one window's
// surface, and the bottom strip. The loop thread's alone, no lock; shared by
// the host's files.
#pragma once

#include "PointerRouter.h"
#include "SurfaceHost.h"

#include <vector>

namespace wayland {

struct SurfaceHost::Surface {
	SurfaceHost* host = nullptr;
	desktop::WindowHandle handle = 0;

	// What was wanted when the loop last took it (Take).
	PixelRect geometry;
	int32 border = 0;
	bool mapped = false;
	std::vector<uint32> frame;
	int32 frameWidth = 0, frameHeight = 0;
	bool dirty = true;   // something to show the compositor
	bool wantsKeys = false;        // the kit wants the keyboard

	wl_surface* surface = nullptr;
	zwlr_layer_surface_v1* layer = nullptr;
	wl_output* output = nullptr;   // the one the surface was made on
	bool configured = false;
	bool interactive = false;      // keyboard interactivity as last set on the layer surface
	// The compositor has answered that ask with the keyboard: keys read
	// before that answer were sent before it had the ask, and are not ours.
	bool holding = false;
	wl_callback* frameCallback = nullptr;
	// The last image committed stays in its buffer, which the next frame
	// is diffed against (no copy of it kept).
	Buffer buffers[2];
	int lastBuffer = -1;           // -1: none to diff against
	Crop shown;                    // what the compositor shows, screen pixels
	uint64 committed = 0;
	desktop::PointerTrack pointer;   // watching, as wanted, and what was told

	// The surface's rectangle in screen pixels (the frame with its border).
	PixelRect Outer() const
	{
		return {geometry.x - border, geometry.y - border, geometry.width + 2 * border,
			geometry.height + 2 * border};
	}
	// The point is on the window as the kit placed it.
	bool Over(BPoint p) const { return mapped && geometry.Contains(p.x, p.y); }
};

struct SurfaceHost::Strip {
	wl_surface* surface = nullptr;
	zwlr_layer_surface_v1* layer = nullptr;
	wl_output* output = nullptr;
	Buffer buffer;
	int32 width = 0;               // 0: not configured yet
	std::vector<PixelRect> holes;  // our windows on the row, which take input there
};

}  // namespace wayland
