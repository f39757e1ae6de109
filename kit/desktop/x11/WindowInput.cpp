// Pointer input for our windows on X (see WindowHost.h): events over them,
// and motion anywhere while one of them watches.
#include "WindowHost.h"

#include "WindowNative.h"

#include <xcb/xinput.h>

namespace x11 {

namespace {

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

}  // namespace

void WindowHost::HandlePointer(const xcb_generic_event_t* event, Pass* pass)
{
	connection.Loop().AssertOnLoop("WindowHost::HandlePointer");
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
	connection.Loop().AssertOnLoop("WindowHost::GlobalPointer");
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

}  // namespace x11
