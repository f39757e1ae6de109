// FrameRenderer: the back buffer, the view tree drawn into it, the frame
// handed to the desktop.
#include "FrameRenderer.h"

#include "BitmapCache.h"
#include "Painter.h"
#include "PixelScale.h"
#include "View.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

namespace {
// The panel colour behind every view.
const rgb_color kWindowColour = {216, 216, 216, 255};
// Bigger frames are a fault of the caller; clamped rather than allocated.
const int32 kMaxPixels = 16384;

// A coordinate cairo holds as a whole pixel: an integral double converts to
// fixed point exactly.
bool IsWhole(double v)
{
	return std::floor(v) == v;
}

int32 PixelExtent(float size, int32 scale)
{
	if (!(size >= 0))
		return scale;
	int32 extent = (int32)std::min<float>(std::floor(size), kMaxPixels) + 1;
	return std::min<int32>(kMaxPixels, extent * scale);
}
}  // namespace

namespace kit {

FrameRenderer::~FrameRenderer()
{
	if (surface != nullptr)
		cairo_surface_destroy(surface);
}

void FrameRenderer::Render(desktop::Desktop* desk, desktop::WindowHandle handle, BRect frame,
	const std::vector<BView*>& views, int32 scale)
{
	std::lock_guard<std::recursive_mutex> guard(RenderMutex());
	if (!SizeBackBuffer(PixelExtent(frame.Width(), scale), PixelExtent(frame.Height(), scale)))
		return;
	cairo_t* cr = cairo_create(surface);
	// Views draw in kit pixels; text, lines and fills come out sharp at the
	// screen's own resolution.
	if (scale != 1)
		cairo_scale(cr, scale, scale);
	cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
	SetSource(cr, kWindowColour);
	cairo_paint(cr);
	cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
	// A view may change the tree while it draws; the frame draws what was there.
	std::vector<BView*> top = views;
	for (BView* view : top)
		DrawView(cr, view, view->Frame().LeftTop(), true, scale);
	cairo_destroy(cr);
	BitmapCache::RenderDone();
	cairo_surface_flush(surface);
	desk->PresentFrame(handle, ToScreenPixels(frame, scale),
		reinterpret_cast<const uint32*>(cairo_image_surface_get_data(surface)),
		cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface),
		cairo_image_surface_get_stride(surface));
}

// Every frame paints the whole buffer first, so what a reused buffer held
// does not matter. It grows with room to spare, and is given back for a
// smaller one when a frame needs less than half of it.
bool FrameRenderer::SizeBackBuffer(int32 width, int32 height)
{
	if (surface != nullptr && cairo_image_surface_get_width(surface) == width
		&& cairo_image_surface_get_height(surface) == height)
		return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
	if (surface != nullptr)
		cairo_surface_destroy(surface);
	surface = nullptr;
	int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
	if (stride <= 0)
		return false;
	size_t needed = size_t(stride / 4) * size_t(height);
	if (needed > capacity || needed < capacity / 2) {
		pixels.reset();
		capacity = 0;
		size_t roomy = needed + needed / 4;
		pixels.reset(new (std::nothrow) uint32[roomy]);
		if (pixels == nullptr)
			return false;
		capacity = roomy;
	}
	surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.get()),
		CAIRO_FORMAT_ARGB32, width, height, stride);
	return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
}

void FrameRenderer::DrawView(cairo_t* cr, BView* view, BPoint origin, bool wholeClip,
	int32 scale)
{
	BRect bounds = view->Bounds();
	double width = bounds.right + 1;
	double height = bounds.bottom + 1;
	if (width <= 0 || height <= 0)
		return;
	if ((view->Flags() & B_WILL_DRAW) != 0) {
		kit::Painter painter(cr, origin, width, height, wholeClip, scale);
		rgb_color colour = view->ViewColor();
		if (colour != B_TRANSPARENT_COLOR)
			painter.FillBounds(colour);
		view->painter = &painter;
		view->Draw(bounds);
		view->painter = nullptr;
	}
	if (view->CountChildren() == 0)
		return;
	cairo_save(cr);
	cairo_translate(cr, origin.x, origin.y);
	cairo_rectangle(cr, 0, 0, width, height);
	cairo_clip(cr);
	// Whether the children's clip has whole-pixel edges: see Painter::FillBounds.
	double left = 0, top = 0;
	cairo_user_to_device(cr, &left, &top);
	bool childClipWhole = wholeClip && IsWhole(left) && IsWhole(top) && IsWhole(width)
		&& IsWhole(height);
	for (int32 i = 0; i < view->CountChildren(); i++) {
		BView* child = view->ChildAt(i);
		DrawView(cr, child, child->Frame().LeftTop(), childClipWhole, scale);
	}
	cairo_restore(cr);
}

}  // namespace kit
