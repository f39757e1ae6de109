// The keyboard for one of our windows (see KeyboardGrab.h).
#include "KeyboardGrab.h"

#include "KeySyms.h"
#include "X11Internal.h"

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace x11 {

KeyboardGrab::KeyboardGrab(Connection& connection) : connection(connection), c(connection.Get())
{
}

KeyboardGrab::~KeyboardGrab()
{
	xkb_state_unref(state);
	xkb_keymap_unref(keymap);
	xkb_context_unref(context);
}

bool KeyboardGrab::LoadKeymap()
{
	if (deviceId < 0) {
		if (!xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION,
				XKB_X11_MIN_MINOR_XKB_VERSION, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr,
				nullptr, nullptr, nullptr))
			return false;
		deviceId = xkb_x11_get_core_keyboard_device_id(c);
		if (deviceId < 0)
			return false;
	}
	if (context == nullptr)
		context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
	if (context == nullptr)
		return false;
	// Read afresh at every take: the user may have switched layouts since.
	xkb_keymap* fresh = xkb_x11_keymap_new_from_device(context, c, deviceId,
		XKB_KEYMAP_COMPILE_NO_FLAGS);
	xkb_state* freshState = fresh != nullptr ? xkb_state_new(fresh) : nullptr;
	std::lock_guard<std::mutex> guard(mutex);
	if (freshState == nullptr) {
		xkb_keymap_unref(fresh);
		return keymap != nullptr;   // the one read before still reads keys
	}
	xkb_state_unref(state);
	xkb_keymap_unref(keymap);
	keymap = fresh;
	state = freshState;
	return true;
}

namespace {

const bigtime_t kBusyFor = 500000;
const bigtime_t kBusyRetry = 10000;

}  // namespace

status_t KeyboardGrab::Take(desktop::WindowHandle handle, xcb_window_t window)
{
	if (window == 0)
		return B_BAD_VALUE;
	std::lock_guard<std::mutex> taking(takers);
	if (!LoadKeymap())
		return B_UNSUPPORTED;
	// A manager's key binding that started us holds the keyboard until its
	// key is released, and X tells no one when another client's grab ends:
	// ask again for a moment before calling the keyboard busy.
	bigtime_t giveUp = system_time() + kBusyFor;
	status_t status;
	while ((status = Grab(handle, window)) == B_BUSY && system_time() < giveUp)
		snooze(kBusyRetry);
	return status;
}

status_t KeyboardGrab::Grab(desktop::WindowHandle handle, xcb_window_t window)
{
	xcb_grab_keyboard_cookie_t cookie = xcb_grab_keyboard(c, 0, window, XCB_CURRENT_TIME,
		XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
	auto reply = TakeReply(xcb_grab_keyboard_reply, c, cookie);
	if (!reply)
		return connection.Broken() ? B_ERROR : B_BAD_VALUE;
	switch (reply->status) {
		case XCB_GRAB_STATUS_SUCCESS: {
			// Keys the loop reads from here on are this window's.
			std::lock_guard<std::mutex> guard(mutex);
			held = handle;
			heldWindow = window;
			grabSequence = cookie.sequence;
			return B_OK;
		}
		case XCB_GRAB_STATUS_ALREADY_GRABBED:
		case XCB_GRAB_STATUS_FROZEN:
			return B_BUSY;
		case XCB_GRAB_STATUS_NOT_VIEWABLE:
			return B_BAD_VALUE;
		default:
			return B_ERROR;
	}
}

status_t KeyboardGrab::Release(desktop::WindowHandle handle)
{
	std::lock_guard<std::mutex> taking(takers);
	{
		std::lock_guard<std::mutex> guard(mutex);
		if (held != handle || handle == 0)
			return B_OK;
		held = 0;
		heldWindow = 0;
	}
	xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
	// A round trip: once this returns, another client's grab succeeds.
	free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
	return B_OK;
}

void KeyboardGrab::HandleKey(const xcb_key_press_event_t* event, Pass* pass)
{
	connection.Loop().AssertOnLoop("KeyboardGrab::HandleKey");
	std::lock_guard<std::mutex> guard(mutex);
	if (held == 0 || event->event != heldWindow || state == nullptr)
		return;
	// The event's own modifiers and group, not a state we would have to
	// follow: nothing else of the keyboard is ours to watch.
	xkb_state_update_mask(state, event->state & 0xff, 0, 0, 0, 0, (event->state >> 13) & 3);
	xkb_keysym_t sym = xkb_state_key_get_one_sym(state, event->detail);
	char text[64];
	int length = xkb_state_key_get_utf8(state, event->detail, text, sizeof(text));
	if (length < 0 || size_t(length) >= sizeof(text))
		length = 0;   // none, or longer than any key types
	Delivery delivery(Delivery::kKey, held);
	if (!desktop::KeyFromSym(sym, text, size_t(length), (event->state & XCB_MOD_MASK_SHIFT) != 0,
			&delivery.key))
		return;
	pass->deliveries.push_back(std::move(delivery));
}

void KeyboardGrab::HandleFocusOut(const xcb_focus_out_event_t* event, Pass* pass)
{
	connection.Loop().AssertOnLoop("KeyboardGrab::HandleFocusOut");
	std::lock_guard<std::mutex> guard(mutex);
	// Sequence numbers in events are the low 16 bits; an event from before
	// the grab request is of an earlier grab.
	bool beforeGrab = int16_t(uint16_t(event->sequence - grabSequence)) < 0;
	if (held == 0 || event->event != heldWindow || event->mode != XCB_NOTIFY_MODE_UNGRAB
		|| beforeGrab)
		return;
	pass->deliveries.push_back(Delivery(Delivery::kKeyboardLost, held));
	held = 0;
	heldWindow = 0;
}

}  // namespace x11
