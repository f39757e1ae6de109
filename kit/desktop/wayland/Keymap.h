// A keyboard's keymap as the compositor hands it over, compiled by
// xkbcommon, with the modifiers the compositor last said are held: turns a
// pressed key into the kit's key.
//
// The text is untrusted: any bytes of any declared size. It is compiled with
// no include path and no names from the environment, so a keymap can make
// xkbcommon read no file, and xkbcommon's own complaints are kept for our
// one message rather than printed. Pure (no Wayland, no descriptor), so the
// hostile cases are tested and fuzzed without a compositor.
//
// Threads: none of its own; one owner at a time (the loop's Keyboard).
#pragma once

#include "Desktop.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace wayland {

class Keymap {
public:
	// The largest keymap taken, in bytes (a full one is some 60 KiB).
	static const size_t kMaxBytes = 1 << 20;

	// Compiles the `size` bytes at `data`, the text up to its first NUL
	// (the protocol counts one). Null, with the reason in `error`, when
	// `size` is 0 or above kMaxBytes, or xkbcommon cannot compile it.
	static std::unique_ptr<Keymap> Compile(const char* data, size_t size, std::string* error);
	~Keymap();
	Keymap(const Keymap&) = delete;
	Keymap& operator=(const Keymap&) = delete;

	// The compositor's wl_keyboard.modifiers, any values.
	void SetModifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group);
	// The Linux input code `key` pressed: false when it neither names a key
	// the kit knows nor types text (desktop::KeyFromSym).
	bool Pressed(uint32_t key, desktop::KeyEvent* event) const;

private:
	Keymap(xkb_context* context, xkb_keymap* keymap, xkb_state* state);

	xkb_context* context;
	xkb_keymap* keymap;
	xkb_state* state;
};

}  // namespace wayland
