// Our own windows on X (see WindowHost.h).
#include "WindowHost.h"

#include "WindowNative.h"

#include "Border.h"
#include "Fullscreen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace x11 {

namespace {

const uint32 kEventMask = XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW
	| XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_BUTTON_PRESS
	| XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_EXPOSURE
	// No manager focuses our windows: only a keyboard grab's start and end.
	| XCB_EVENT_MASK_FOCUS_CHANGE;
// X coordinates are 16-bit; sizes beyond this are a caller's fault.
const int32 kMaxSide = 16384;
const int32 kMinCoordinate = -32768 + kMaxSide;
const int32 kMaxCoordinate = 32767 - kMaxSide;

}  // namespace

WindowHost::WindowHost(Connection& connection) : connection(connection), c(connection.Get())
{
}

WindowHost::~WindowHost()
{
	for (auto& [handle, native] : natives) {
		if (native->pixmap != 0)
			xcb_free_pixmap(c, native->pixmap);
		if (native->gc != 0)
			xcb_free_gc(c, native->gc);
		xcb_destroy_window(c, native->window);
	}
}

WindowHost::Geometry WindowHost::GeometryFor(BRect frame)
{
	return desktop::PixelsCovered(frame, {kMinCoordinate, kMaxCoordinate, kMaxSide});
}

void WindowHost::HandleExpose(const xcb_expose_event_t* expose, Pass* pass)
{
	connection.Loop().AssertOnLoop("WindowHost::HandleExpose");
	std::lock_guard<std::mutex> guard(mutex);
	Native* native = FindByWindow(expose->window);
	if (native == nullptr)
		return;
	// One that came before the first frame made it the background.
	if (native->pixmap != 0)
		xcb_copy_area(c, native->pixmap, native->window, native->gc, expose->x, expose->y,
			expose->x, expose->y, expose->width, expose->height);
	else if (expose->count == 0)
		pass->deliveries.push_back(Delivery(Delivery::kExposed, native->handle));
}

WindowHost::Native* WindowHost::Find(desktop::WindowHandle handle)
{
	auto found = natives.find(handle);
	return found != natives.end() ? found->second.get() : nullptr;
}

WindowHost::Native* WindowHost::FindByWindow(xcb_window_t window)
{
	for (auto& [handle, native] : natives)
		if (native->window == window)
			return native.get();
	return nullptr;
}

void WindowHost::HandleStacking(const xcb_generic_event_t* event, Pass* pass)
{
	connection.Loop().AssertOnLoop("WindowHost::HandleStacking");
	uint8 type = event->response_type & 0x7f;
	std::lock_guard<std::mutex> guard(mutex);
	if (type == XCB_MAP_NOTIFY) {
		auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
		// A managed window appearing on top: float above it again.
		if (e->event == connection.Root() && !e->override_redirect
			&& FindByWindow(e->window) == nullptr)
			pass->restack = true;
	} else if (type == XCB_CONFIGURE_NOTIFY) {
		auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
		if (e->event != connection.Root() || e->override_redirect
			|| FindByWindow(e->window) != nullptr)
			return;
		Native* below = FindByWindow(e->above_sibling);
		if (below != nullptr && below->mapped)
			pass->restack = true;
	} else if (type == XCB_CIRCULATE_NOTIFY) {
		pass->restack = true;
	}
}

desktop::WindowSink* WindowHost::SinkOf(desktop::WindowHandle window)
{
	std::lock_guard<std::mutex> guard(mutex);
	Native* native = Find(window);
	return native != nullptr ? native->sink : nullptr;
}

desktop::WindowHandle WindowHost::Create(const desktop::WindowSpec& request,
	desktop::WindowSink* sink)
{
	auto native = std::make_unique<Native>();
	native->sink = sink;
	native->geometry = GeometryFor(request.frame);
	native->window = xcb_generate_id(c);
	const Geometry& g = native->geometry;
	uint16 border = uint16(desktop::BorderWidth(request.look));
	uint32 values[] = {XCB_BACK_PIXMAP_NONE, desktop::kBorderRgb, XCB_GRAVITY_NORTH_WEST, 1,
		kEventMask};
	native->border = border;
	const xcb_screen_t* screen = connection.Screen();
	// X places the border's outer corner; the kit's frame is the inside.
	xcb_create_window(c, XCB_COPY_FROM_PARENT, native->window, screen->root,
		int16(g.x - border), int16(g.y - border), uint16(g.width), uint16(g.height), border,
		XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
		XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_BIT_GRAVITY
			| XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
		values);
	native->gc = xcb_generate_id(c);
	uint32 gcValues[] = {0};
	xcb_create_gc(c, native->gc, native->window, XCB_GC_GRAPHICS_EXPOSURES, gcValues);
	Label(native->window, request.title);
	connection.Flush();

	std::lock_guard<std::mutex> guard(mutex);
	native->handle = nextHandle++;
	desktop::WindowHandle handle = native->handle;
	natives[handle] = std::move(native);
	return handle;
}

void WindowHost::Label(xcb_window_t window, const std::string& title)
{
	// For compositors, pagers and tests: what the window is, and whose.
	const Atoms& atoms = connection.Names();
	const char* className = "corvane-dock\0Corvane-dock";
	xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
		26, className);
	xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atoms.netWmName, atoms.utf8String, 8,
		title.size(), title.data());
	xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
		title.size(), title.data());
	xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atoms.netWmWindowType, XCB_ATOM_ATOM,
		32, 1, &atoms.typeDock);
	uint32 pid = uint32(getpid());
	xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atoms.netWmPid, XCB_ATOM_CARDINAL, 32,
		1, &pid);
}

void WindowHost::Destroy(desktop::WindowHandle window)
{
	std::lock_guard<std::mutex> guard(mutex);
	Native* native = Find(window);
	if (native == nullptr)
		return;
	// A watcher gone, or the window whose motion stood in for raw motion.
	bool watching = native->pointer.watching || native->tracking;
	if (native->pixmap != 0)
		xcb_free_pixmap(c, native->pixmap);
	xcb_free_gc(c, native->gc);
	xcb_destroy_window(c, native->window);
	natives.erase(window);
	if (watching)
		SelectRawMotion();
	connection.Flush();
}

void WindowHost::SetFrame(desktop::WindowHandle window, BRect frame)
{
	std::lock_guard<std::mutex> guard(mutex);
	Native* native = Find(window);
	if (native == nullptr)
		return;
	Geometry g = GeometryFor(frame);
	if (g == native->geometry)
		return;
	native->geometry = g;
	// A hidden window's place matters from its next Show on: sent then, with
	// its place in the stack, in one request (a popup is resized and moved
	// before every showing, and each request comes back as a notice).
	if (!native->mapped) {
		native->placePending = true;
		return;
	}
	Place(native, false);
	connection.Flush();
}

void WindowHost::Place(Native* native, bool restack)
{
	const Geometry& g = native->geometry;
	uint32 values[6] = {uint32(g.x - native->border), uint32(g.y - native->border),
		uint32(g.width), uint32(g.height)};
	uint16 mask = XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
		| XCB_CONFIG_WINDOW_HEIGHT;
	if (restack) {
		// As StackUnder: just below the cover, else on top.
		size_t n = 4;
		if (coverFrame != 0) {
			values[n++] = coverFrame;
			mask |= XCB_CONFIG_WINDOW_SIBLING;
		}
		values[n] = coverFrame != 0 ? XCB_STACK_MODE_BELOW : XCB_STACK_MODE_ABOVE;
		mask |= XCB_CONFIG_WINDOW_STACK_MODE;
	}
	xcb_configure_window(c, native->window, mask, values);
}

void WindowHost::Show(desktop::WindowHandle window)
{
	std::lock_guard<std::mutex> guard(mutex);
	Native* native = Find(window);
	if (native == nullptr)
		return;
	native->mapped = true;
	native->shown = ++showCounter;
	if (native->placePending) {
		native->placePending = false;
		Place(native, true);
	} else {
		StackUnder(c, native->window, coverFrame);
	}
	xcb_map_window(c, native->window);
	connection.Flush();
}

void WindowHost::Hide(desktop::WindowHandle window)
{
	std::lock_guard<std::mutex> guard(mutex);
	Native* native = Find(window);
	if (native == nullptr || !native->mapped)
		return;
	native->mapped = false;
	native->pointer.inside = false;
	// Raw motion back on before the window goes: no move is lost between.
	native->tracking = false;
	SelectRawMotion();
	xcb_unmap_window(c, native->window);
	connection.Flush();
}

void WindowHost::Present(desktop::WindowHandle window, const uint32* pixels, int32 width,
	int32 height, int32 stride)
{
	if (pixels == nullptr || width <= 0 || height <= 0 || stride < width * 4
		|| !connection.CanPresent())
		return;
	width = std::min(width, kMaxSide);
	height = std::min(height, kMaxSide);
	xcb_pixmap_t pixmap;
	xcb_gcontext_t gc;
	xcb_window_t target;
	uint16 shownWidth, shownHeight;
	{
		// Not held while the pixels go out: the loop takes this lock for
		// every pointer event. The kit presents a window only under that
		// window's lock, so its pixmap stays; a draw racing a destroy only
		// earns an error the loop drops.
		std::lock_guard<std::mutex> guard(mutex);
		Native* native = Find(window);
		if (native == nullptr)
			return;
		if (native->pixmap == 0 || native->pixmapWidth != width
			|| native->pixmapHeight != height) {
			if (native->pixmap != 0)
				xcb_free_pixmap(c, native->pixmap);
			native->pixmap = xcb_generate_id(c);
			xcb_create_pixmap(c, connection.Screen()->root_depth, native->pixmap, native->window,
				uint16(width), uint16(height));
			native->pixmapWidth = width;
			native->pixmapHeight = height;
			// The frame as the window's background: the server repaints what
			// is uncovered by itself, so exposures are no longer asked for
			// (each would wake the loop, twice for every popup shown).
			uint32 values[] = {native->pixmap, kEventMask & ~uint32(XCB_EVENT_MASK_EXPOSURE)};
			xcb_change_window_attributes(c, native->window, XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK,
				values);
		}
		pixmap = native->pixmap;
		gc = native->gc;
		target = native->window;
		shownWidth = uint16(std::min(width, native->geometry.width));
		shownHeight = uint16(std::min(height, native->geometry.height));
	}
	// Into the pixmap first, then one copy: the window never shows half a frame.
	Upload(pixmap, gc, pixels, width, height, stride);
	xcb_copy_area(c, pixmap, target, gc, 0, 0, 0, 0, shownWidth, shownHeight);
	connection.Flush();
}

void WindowHost::Upload(xcb_pixmap_t pixmap, xcb_gcontext_t gc, const uint32* pixels,
	int32 width, int32 height, int32 stride)
{
	size_t rowBytes = size_t(width) * 4;
	size_t perRequest = std::max<size_t>(1, (connection.MaxRequestBytes() - 64) / rowBytes);
	bool swap = connection.SwapPixels();
	uint8 depth = connection.Screen()->root_depth;
	std::vector<uint32> rows;
	for (int32 y = 0; y < height; y += int32(perRequest)) {
		int32 count = int32(std::min<size_t>(perRequest, size_t(height - y)));
		rows.resize(size_t(width) * count);
		for (int32 r = 0; r < count; r++) {
			const uint32* source = reinterpret_cast<const uint32*>(
				reinterpret_cast<const uint8*>(pixels) + size_t(y + r) * stride);
			uint32* target = rows.data() + size_t(r) * width;
			if (swap) {
				for (int32 x = 0; x < width; x++)
					target[x] = __builtin_bswap32(source[x]);
			} else {
				memcpy(target, source, rowBytes);
			}
		}
		xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16(width),
			uint16(count), 0, int16(y), 0, depth, uint32(rows.size() * 4),
			reinterpret_cast<const uint8*>(rows.data()));
	}
}

void WindowHost::Restack()
{
	std::lock_guard<std::mutex> guard(mutex);
	std::vector<Native*> shown;
	for (auto& [handle, native] : natives)
		if (native->mapped)
			shown.push_back(native.get());
	std::sort(shown.begin(), shown.end(),
		[](const Native* a, const Native* b) { return a->shown < b->shown; });
	// Each goes to the top (or just below the cover), so the last shown ends highest.
	for (Native* native : shown)
		StackUnder(c, native->window, coverFrame);
}

bool WindowHost::SetCover(xcb_window_t cover)
{
	connection.Loop().AssertOnLoop("WindowHost::SetCover");
	std::lock_guard<std::mutex> guard(mutex);
	if (cover == coverFrame)
		return false;
	coverFrame = cover;
	return true;
}

uint32 WindowHost::XWindow(desktop::WindowHandle window)
{
	std::lock_guard<std::mutex> guard(mutex);
	Native* native = Find(window);
	return native != nullptr ? native->window : 0;
}

}  // namespace x11
