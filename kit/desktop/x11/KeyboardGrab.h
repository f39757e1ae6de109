// The keyboard for one of our windows at a time: an active grab on it, key
// presses read with the server's own keymap (xkbcommon) and told as the
// seam's key codes, and the grab's end noticed when we did not end it.
//
// Under EWMH a grab moves no focus: the active window stays active and has
// its keys again once the grab ends. The grab ends by itself when its window
// is unmapped or destroyed; X then sends the window a FocusOut in the
// ungrab mode, which is the one loss we can see (no client can break
// another's active grab).
//
// Threads: Take and Release on kit threads, with round trips of their own,
// one at a time (the takers' lock, which the loop never takes, is held over
// them); HandleKey and HandleFocusOut on the loop thread. The lock over the
// held window and the keymap in use is a leaf, never held over a round
// trip; sinks are never called from here, what is to be told goes into the
// Pass.
#pragma once

#include "Connection.h"
#include "Desktop.h"
#include "Pass.h"

#include <memory>
#include <mutex>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace x11 {

class KeyboardGrab {
public:
	explicit KeyboardGrab(Connection& connection);
	~KeyboardGrab();
	KeyboardGrab(const KeyboardGrab&) = delete;
	KeyboardGrab& operator=(const KeyboardGrab&) = delete;

	// The seam's TakeKeyboard for `handle`, whose X window is `window` (0
	// when unknown): B_OK, B_BUSY (another client's grab, or a frozen
	// keyboard, still there after half a second of asking again: the key
	// of a manager's binding is held that long at most), B_BAD_VALUE (no
	// such window, or not viewable), B_UNSUPPORTED (the server has no XKB:
	// no keymap to read keys with), B_ERROR.
	status_t Take(desktop::WindowHandle handle, xcb_window_t window);
	// The grab ends, if `handle` holds it; the server has handled the end
	// when this returns. Always B_OK.
	status_t Release(desktop::WindowHandle handle);

	// The loop thread.
	void HandleKey(const xcb_key_press_event_t* event, Pass* pass);
	void HandleFocusOut(const xcb_focus_out_event_t* event, Pass* pass);

private:
	bool LoadKeymap();   // under the takers' lock
	status_t Grab(desktop::WindowHandle handle, xcb_window_t window);   // one try, likewise

	Connection& connection;
	xcb_connection_t* c;

	std::mutex takers;
	int32 deviceId = -1;            // the takers'
	xkb_context* context = nullptr; // the takers'

	std::mutex mutex;
	desktop::WindowHandle held = 0;
	xcb_window_t heldWindow = 0;
	// The grab request's sequence: a FocusOut from before it is of a grab
	// already over.
	uint32 grabSequence = 0;
	xkb_keymap* keymap = nullptr;
	xkb_state* state = nullptr;
};

}  // namespace x11
