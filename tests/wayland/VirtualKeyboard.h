// A keyboard the compositor takes for a real one (zwp_virtual_keyboard_v1,
// which sway offers): a US keymap compiled by xkbcommon from the system's
// layouts, keys named by their X keysym. Each press has reached the
// compositor when the call returns.
//
// One thread: the caller's.
#pragma once

#include <memory>
#include <string>

struct xkb_context;
struct xkb_keymap;

namespace wltest {

class ClientConnection;

class VirtualKeyboard {
public:
	// On the compositor's socket `socket` (a path). Null with the reason.
	static std::unique_ptr<VirtualKeyboard> Connect(const std::string& socket,
		std::string* error);
	~VirtualKeyboard();

	// Presses and releases the key that types the keysym `name` ("Left",
	// "Return", "a"), Shift held when asked. False when the keymap has no key
	// for it or the compositor went.
	bool Press(const std::string& name, bool shift = false);

private:
	VirtualKeyboard() = default;
	struct Objects;
	std::unique_ptr<Objects> objects;
};

}  // namespace wltest
