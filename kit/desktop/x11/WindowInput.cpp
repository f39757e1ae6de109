// Pointer input for our windows on X (see WindowHost.h): events over them,
// and motion anywhere while one of them watches.
#include "WindowHost.h"

#include "WindowNative.h"

#include <xcb/xinput.h>

namespace x11 {

namespace {

// X numbers the middle button 2 and the secondary 3.
const desktop::ButtonCodes kButtons = {1, 3, 2};

uint32 ButtonsDown(uint16 state)
{
	uint32 buttons = 0;
	for (uint32 code = 1; code <= 3; code++)
		if (state & (XCB_BUTTON_MASK_1 << (code - 1)))
			buttons |= desktop::ButtonBit(code, kButtons);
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
	desktop::PointerRouter router(&pass->deliveries);
	uint32 buttons = ButtonsDown(e->state);
	if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE) {
		// The state is from before the event; wheels and extra buttons are no clicks.
		bool down = type == XCB_BUTTON_PRESS;
		uint32 bit = desktop::ButtonBit(e->detail, kButtons);
		if (bit != 0)
			router.Button(native->handle, down, where, inside,
				down ? (buttons | bit) : (buttons & ~bit));
		return;
	}
	if (type == XCB_ENTER_NOTIFY || type == XCB_LEAVE_NOTIFY) {
		auto* crossing = reinterpret_cast<const xcb_enter_notify_event_t*>(event);
		// Another client's grab (a manager's wheel binding, say) moves no
		// pointer: the window is not left.
		if (crossing->detail == XCB_NOTIFY_DETAIL_INFERIOR
			|| crossing->mode == XCB_NOTIFY_MODE_GRAB)
			return;
		if (type == XCB_LEAVE_NOTIFY)
			inside = false;
	}
	// X's crossings carry where the pointer is, the first point outside too.
	router.Moved(native->handle, &native->pointer, where, inside, buttons);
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
	desktop::PointerRouter(&pass->deliveries).TellWatchers(natives, where, ButtonsDown(state),
		[&](const Native& native) {
			const Geometry& g = native.geometry;
			return native.mapped && where.x >= g.x && where.y >= g.y && where.x < g.x + g.width
				&& where.y < g.y + g.height;
		});
}

void WindowHost::WatchPointer(desktop::WindowHandle window, bool watch)
{
	std::lock_guard<std::mutex> guard(mutex);
	Native* native = Find(window);
	if (native == nullptr)
		return;
	desktop::PointerRouter::Watch(&native->pointer, watch);
	SelectRawMotion();
	connection.Flush();
}

void WindowHost::SelectRawMotion()
{
	// Motion anywhere is asked for while any window watches, and only then,
	// unless one of ours under the pointer tells it (Track).
	bool on = false, tracked = false;
	for (auto& [handle, native] : natives) {
		on = on || native->pointer.watching;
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
