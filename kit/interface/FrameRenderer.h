// A window's back buffer: draws a window's views into it and hands the
// finished frame to the desktop. Used under the window's lock; the drawing
// itself takes the render lock.
#pragma once

#include "Desktop.h"
#include "Rect.h"

#include <cairo.h>

#include <memory>
#include <vector>

class BView;

namespace kit {

class FrameRenderer {
public:
	FrameRenderer() = default;
	~FrameRenderer();
	FrameRenderer(const FrameRenderer&) = delete;
	FrameRenderer& operator=(const FrameRenderer&) = delete;

	// Paints the panel colour, draws `views` over it and presents the frame
	// of the window `handle` at `frame` (kit pixels), `scale` screen pixels
	// to a kit pixel. Nothing is shown when the buffer cannot be had.
	void Render(desktop::Desktop* desk, desktop::WindowHandle handle, BRect frame,
		const std::vector<BView*>& views, int32 scale);

private:
	bool SizeBackBuffer(int32 width, int32 height);
	// `wholeClip`: cr's clip has only whole-pixel edges, or there is none.
	static void DrawView(cairo_t* cr, BView* view, BPoint origin, bool wholeClip, int32 scale);

	cairo_surface_t* surface = nullptr;
	// The back buffer's memory, kept across resizes: the dock resizes its
	// window by a few pixels on every animation frame.
	std::unique_ptr<uint32[]> pixels;
	size_t capacity = 0;   // in pixels
};

}  // namespace kit
