// Our own windows on X (see WindowHost.h).
#include "WindowHost.h"

#include "Fullscreen.h"

#include <xcb/xinput.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace x11 {

namespace {

const uint32 kBorderColour = 0x505050;
const uint32 kEventMask = XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW
	| XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_BUTTON_PRESS
	| XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_EXPOSURE;
// X coordinates are 16-bit; sizes beyond this are a caller's fault.
const int32 kMaxSide = 16384;
const int32 kMinCoordinate = -32768 + kMaxSide;
const int32 kMaxCoordinate = 32767 - kMaxSide;

uint32 ButtonBit(uint8 button)
{
	switch (button) {
		case 1: return 1;   // primary
		case 3: return 2;   // secondary
		case 2: return 4;   // tertiary
		default: return 0;
	}
}

uint32 ButtonsDown(uint16 state)
{
	uint32 buttons = 0;
	if (state & XCB_BUTTON_MASK_1)
		buttons |= 1;
	if (state & XCB_BUTTON_MASK_3)
		buttons |= 2;
	if (state & XCB_BUTTON_MASK_2)
		buttons |= 4;
	return buttons;
}

// A motion tells watchers where the pointer is without a query. A press or
// release carries the buttons from before it, and a crossing may come
// without a move: after those, the query says.
void NotePointer(uint8 type, const xcb_motion_notify_event_t* e, Pass* pass)
{
	if (type != XCB_MOTION_NOTIFY || !e->same_screen) {
		pass->pointerKnown = false;
		return;
	}
	pass->pointerKnown = true;
	pass->pointerAt = BPoint(e->root_x, e->root_y);
	pass->pointerState = e->state;
}

// A press or release as a click; false for wheels and extra buttons.
bool Click(uint8 type, const xcb_generic_event_t* event, desktop::PointerEvent* pointer)
{
	auto* button = reinterpret_cast<const xcb_button_press_event_t*>(event);
	uint32 bit = ButtonBit(button->detail);
	if (bit == 0)
		return false;
	bool down = type == XCB_BUTTON_PRESS;
	pointer->kind = down ? desktop::PointerEvent::kButtonDown : desktop::PointerEvent::kButtonUp;
	pointer->buttons = down ? (pointer->buttons | bit) : (pointer->buttons & ~bit);
	return true;
}

int32 Clamp(double value, int32 low, int32 high)
{
	if (!(value == value))
		return low;
	return int32(std::max<double>(low, std::min<double>(high, value)));
}

}  // namespace

// One kit window.
struct WindowHost::Native {
	desktop::WindowHandle handle = 0;
	xcb_window_t window = 0;
	desktop::WindowSink* sink = nullptr;
	Geometry geometry;          // the frame; the border lies outside it
	int32 border = 0;
	bool mapped = false;
	bool watching = false;
	bool inside = false;        // the pointer was last seen over it
	bool tracking = false;      // its motion events tell where the pointer is (Track)
	uint64 shown = 0;           // when last shown: the later, the higher
	xcb_pixmap_t pixmap = 0;    // the last presented frame
	xcb_gcontext_t gc = 0;
	int32 pixmapWidth = 0, pixmapHeight = 0;
	BPoint lastOutside{-1e9f, -1e9f};   // the last global point told
};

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
	Geometry g;
	g.x = Clamp(std::trunc(double(frame.left)), kMinCoordinate, kMaxCoordinate);
	g.y = Clamp(std::trunc(double(frame.top)), kMinCoordinate, kMaxCoordinate);
	double width = double(frame.right) - double(frame.left);
	double height = double(frame.bottom) - double(frame.top);
	g.width = width >= 0 ? Clamp(std::floor(width) + 1, 1, kMaxSide) : 1;
	g.height = height >= 0 ? Clamp(std::floor(height) + 1, 1, kMaxSide) : 1;
	return g;
}

void WindowHost::HandlePointer(const xcb_generic_event_t* event, Pass* pass)
{
	uint8 type = event->response_type & 0x7f;
	// Motion, button and crossing events share this layout up to same_screen.
	auto* e = reinterpret_cast<const xcb_motion_notify_event_t*>(event);
	NotePointer(type, e, pass);
	std::lock_guard<std::mutex> guard(mutex);
	Native* native = FindByWindow(e->event);
	if (native == nullptr) {
		// Core motion on the root: the fallback when there is no XInput 2.
		if (type == XCB_MOTION_NOTIFY && e->event == connection.Root())
			pass->pointer = true;
		return;
	}
	BPoint where(e->root_x, e->root_y);
	bool inside = e->event_x >= 0 && e->event_y >= 0 && e->event_x < native->geometry.width
		&& e->event_y < native->geometry.height;
	Track(native, type == XCB_MOTION_NOTIFY && inside, pass);
	Delivery delivery(Delivery::kPointer, native->handle);
	delivery.pointer = {desktop::PointerEvent::kMoved, where, inside, ButtonsDown(e->state)};
	switch (type) {
		case XCB_ENTER_NOTIFY:
		case XCB_LEAVE_NOTIFY: {
			auto* crossing = reinterpret_cast<const xcb_enter_notify_event_t*>(event);
			// Another client's grab (a manager's wheel binding, say) moves no
			// pointer: the window is not left.
			if (crossing->detail == XCB_NOTIFY_DETAIL_INFERIOR
				|| crossing->mode == XCB_NOTIFY_MODE_GRAB)
				return;
			if (type == XCB_LEAVE_NOTIFY)
				inside = false;
			if (!inside && !native->inside)
				return;
			delivery.pointer.overWindow = inside;
			break;
		}
		case XCB_MOTION_NOTIFY:
			// Outside during a press: the window holds the pointer; tell the
			// leave once, the rest is global motion.
			if (!inside && !native->inside)
				return;
			break;
		case XCB_BUTTON_PRESS:
		case XCB_BUTTON_RELEASE:
			if (Click(type, event, &delivery.pointer))
				pass->deliveries.push_back(delivery);
			return;
	}
	native->inside = inside;
	if (!inside)
		native->lastOutside = where;
	pass->deliveries.push_back(delivery);
}

void WindowHost::HandleExpose(const xcb_expose_event_t* expose, Pass* pass)
{
	std::lock_guard<std::mutex> guard(mutex);
	Native* native = FindByWindow(expose->window);
	if (native == nullptr)
		return;
	if (native->pixmap != 0)
		xcb_copy_area(c, native->pixmap, native->window, native->gc, expose->x, expose->y,
			expose->x, expose->y, expose->width, expose->height);
	else if (expose->count == 0)
		pass->deliveries.push_back(Delivery(Delivery::kExposed, native->handle));
}

void WindowHost::Track(Native* native, bool tracking, Pass* pass)
{
	// While the pointer is over one of our windows, that window's own
	// motion events say where it is: the raw motion, which comes apart
	// from them and wants a query, is switched off. Any other event there
	// (a crossing, a grab, a move out during a press) switches it back on,
	// and the next query, sent after the switch, misses no move between.
	if (tracking == native->tracking) {
		if (tracking)
			pass->pointer = true;   // the watchers hear of it from this event
		return;
	}
	native->tracking = tracking;
	SelectRawMotion();
	pass->pointer = true;
	if (!tracking)
		pass->pointerKnown = false;
}

void WindowHost::GlobalPointer(Pass* pass)
{
	BPoint where = pass->pointerAt;
	uint16 state = pass->pointerState;
	if (!pass->pointerKnown) {
		auto reply =
			TakeReply(xcb_query_pointer_reply, c, xcb_query_pointer(c, connection.Root()));
		if (!reply || !reply->same_screen)
			return;
		where = BPoint(reply->root_x, reply->root_y);
		state = reply->mask;
	}
	std::lock_guard<std::mutex> guard(mutex);
	for (auto& [handle, native] : natives) {
		if (!native->watching)
			continue;
		const Geometry& g = native->geometry;
		bool over = native->mapped && where.x >= g.x && where.y >= g.y
			&& where.x < g.x + g.width && where.y < g.y + g.height;
		// Over its own window the window's events tell it.
		if (over || where == native->lastOutside)
			continue;
		native->lastOutside = where;
		Delivery delivery(Delivery::kPointer, handle);
		delivery.pointer = {desktop::PointerEvent::kMoved, where, false, ButtonsDown(state)};
		pass->deliveries.push_back(delivery);
	}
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
	uint16 border = request.look == desktop::WindowLook::kBordered ? 1 : 0;
	uint32 values[] = {XCB_BACK_PIXMAP_NONE, kBorderColour, XCB_GRAVITY_NORTH_WEST, 1,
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
	bool watching = native->watching || native->tracking;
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
	uint32 values[] = {uint32(g.x - native->border), uint32(g.y - native->border),
		uint32(g.width), uint32(g.height)};
	xcb_configure_window(c, native->window,
		XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
			| XCB_CONFIG_WINDOW_HEIGHT,
		values);
	connection.Flush();
}

void WindowHost::Show(desktop::WindowHandle window)
{
	std::lock_guard<std::mutex> guard(mutex);
	Native* native = Find(window);
	if (native == nullptr)
		return;
	native->mapped = true;
	native->shown = ++showCounter;
	StackUnder(c, native->window, coverFrame);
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
	native->inside = false;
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
	std::lock_guard<std::mutex> guard(mutex);
	Native* native = Find(window);
	if (native == nullptr)
		return;
	if (native->pixmap == 0 || native->pixmapWidth != width || native->pixmapHeight != height) {
		if (native->pixmap != 0)
			xcb_free_pixmap(c, native->pixmap);
		native->pixmap = xcb_generate_id(c);
		xcb_create_pixmap(c, connection.Screen()->root_depth, native->pixmap, native->window,
			uint16(width), uint16(height));
		native->pixmapWidth = width;
		native->pixmapHeight = height;
	}
	// Into the pixmap first, then one copy: the window never shows half a frame.
	Upload(native, pixels, width, height, stride);
	xcb_copy_area(c, native->pixmap, native->window, native->gc, 0, 0, 0, 0,
		uint16(std::min(width, native->geometry.width)),
		uint16(std::min(height, native->geometry.height)));
	connection.Flush();
}

void WindowHost::Upload(Native* native, const uint32* pixels, int32 width, int32 height,
	int32 stride)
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
		xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, native->pixmap, native->gc, uint16(width),
			uint16(count), 0, int16(y), 0, depth, uint32(rows.size() * 4),
			reinterpret_cast<const uint8*>(rows.data()));
	}
}

void WindowHost::WatchPointer(desktop::WindowHandle window, bool watch)
{
	std::lock_guard<std::mutex> guard(mutex);
	Native* native = Find(window);
	if (native == nullptr)
		return;
	native->watching = watch;
	native->lastOutside = BPoint(-1e9f, -1e9f);
	SelectRawMotion();
	connection.Flush();
}

void WindowHost::SelectRawMotion()
{
	// Motion anywhere is asked for while any window watches, and only then,
	// unless one of ours under the pointer tells it (Track).
	bool on = false, tracked = false;
	for (auto& [handle, native] : natives) {
		on = on || native->watching;
		tracked = tracked || (native->mapped && native->tracking);
	}
	on = on && !tracked;
	if (on == rawMotionSelected)
		return;
	rawMotionSelected = on;
	if (connection.XInputOpcode() != 0) {
		struct {
			xcb_input_event_mask_t head;
			uint32 mask;
		} mask;
		mask.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
		mask.head.mask_len = 1;
		mask.mask = on ? XCB_INPUT_XI_EVENT_MASK_RAW_MOTION : 0;
		xcb_input_xi_select_events(c, connection.Root(), 1, &mask.head);
	} else {
		uint32 rootMask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY
			| (on ? XCB_EVENT_MASK_POINTER_MOTION : 0);
		xcb_change_window_attributes(c, connection.Root(), XCB_CW_EVENT_MASK, &rootMask);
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
