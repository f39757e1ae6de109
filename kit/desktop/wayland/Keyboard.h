// The seat's keyboard as its capability comes and goes: the keymap the
// compositor sends (a descriptor and a size, both untrusted), the surface
// the keyboard is on, and its presses as the kit's keys. Repeats are the
// compositor's to describe and are not made: a held key is one press.
//
// Threads: the loop thread's alone, no lock. The listener is told on it.
// Errors: a keymap that cannot be read or compiled leaves the keys ignored
// until a good one comes, and says so once on standard error.
#pragma once

#include "Keymap.h"
#include "Protocols.h"

#include <memory>
#include <string>

namespace wayland {

class Keyboard {
public:
	class Listener {
	public:
		virtual ~Listener() = default;
		// The keyboard came onto `surface` (ours or not), or left it.
		virtual void KeyboardEntered(wl_surface* surface) = 0;
		virtual void KeyboardLeft(wl_surface* surface) = 0;
		// A key pressed while the keyboard is on `surface`.
		virtual void KeyPressed(wl_surface* surface, const desktop::KeyEvent& event) = 0;
	};

	explicit Keyboard(Listener* listener) : listener(listener) {}
	// Releases the keyboard; the loop must have stopped.
	~Keyboard();
	Keyboard(const Keyboard&) = delete;
	Keyboard& operator=(const Keyboard&) = delete;

	// The seat gained (`has`) or lost its keyboard. Lost while on a
	// surface: the listener hears it left.
	void SeatKeyboard(wl_seat* seat, bool has);
	bool Present() const { return keyboard != nullptr; }
	// The keyboard's surface (ours or not); null when on none.
	wl_surface* Focus() const { return focus; }
	// `surface` is about to go: when the keyboard is on it, the listener
	// hears it left, and a later leave naming nothing is no news.
	void Forget(wl_surface* surface);

	// For the listener of the wl_keyboard (Keyboard.cpp). `fd` is closed here.
	void Keymap(uint32 format, int fd, uint32 size);
	void Enter(wl_surface* surface);
	void Leave(wl_surface* surface);
	void Key(uint32 key, uint32 state);
	void Modifiers(uint32 depressed, uint32 latched, uint32 locked, uint32 group);

private:
	void Release();
	void Refuse(const std::string& why);

	Listener* listener;
	wl_keyboard* keyboard = nullptr;
	std::unique_ptr<wayland::Keymap> keymap;   // null: keys ignored
	wl_surface* focus = nullptr;
	bool complained = false;
};

// Reads the keymap of `size` bytes the compositor shares through `fd`
// (which stays open): false with the reason in `error` when `size` is 0 or
// above Keymap::kMaxBytes, or `fd` is no regular file that long. Read with
// pread, never mapped: a file the sender shrinks later cannot fault us.
bool ReadKeymapFile(int fd, uint32 size, std::string* text, std::string* error);

}  // namespace wayland
