/*
 * Types keys into a compositor by keysym name, through the virtual keyboard protocol. Connecting
 * binds the seat and the manager, compiles a US keymap and hands it over as text; that must come
 * before any key, since the compositor reads key codes through it. A press looks its keysym up in
 * the same keymap, sends modifiers and key events, and waits for a round trip.
 */
#include "VirtualKeyboard.h"

#include "ClientConnection.h"
#include "Protocols.h"

#include <xkbcommon/xkbcommon.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace wltest {

struct VirtualKeyboard::Objects {
	std::unique_ptr<ClientConnection> connection;
	wl_seat* seat = nullptr;
	zwp_virtual_keyboard_manager_v1* manager = nullptr;
	zwp_virtual_keyboard_v1* keyboard = nullptr;
	xkb_context* context = nullptr;
	xkb_keymap* keymap = nullptr;
	uint32_t shiftMask = 0;
	uint32_t time = 0;

	// Also runs on a half-built object when connecting fails, hence the null checks; the xkb
	// unrefs take null. The connection is a member, so it outlives this body and the proxies go
	// while it is still open.
	~Objects()
	{
		if (keyboard != nullptr)
			zwp_virtual_keyboard_v1_destroy(keyboard);
		if (manager != nullptr)
			zwp_virtual_keyboard_manager_v1_destroy(manager);
		if (seat != nullptr)
			wl_seat_destroy(seat);
		xkb_keymap_unref(keymap);
		xkb_context_unref(context);
	}

	// The keymap as text in a memfd, for the compositor.
	bool SendKeymap()
	{
		char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
		if (text == nullptr)
			return false;
		// The terminating NUL is counted in, so the size announced covers it too.
		std::string bytes(text, strlen(text) + 1);
		free(text);
		int fd = memfd_create("virtual-keymap", MFD_CLOEXEC);
		bool ok = fd >= 0 && write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
		if (ok)
			zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
				uint32_t(bytes.size()));
		// Sending the request duplicates the descriptor, so ours can be closed before any flush.
		if (fd >= 0)
			close(fd);
		return ok;
	}

	// The key code (Linux's) whose first or second level is `keysym`, and
	// whether it is the second (Shift's); 0 for none.
	uint32_t KeyFor(xkb_keysym_t keysym, bool* shifted) const
	{
		// The unshifted level is searched over all keys first, so Shift is used only for a keysym
		// no key gives without it.
		for (xkb_level_index_t level : {0u, 1u})
			for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap);
				 code <= xkb_keymap_max_keycode(keymap); code++) {
				const xkb_keysym_t* syms = nullptr;
				int n = xkb_keymap_key_get_syms_by_level(keymap, code, 0, level, &syms);
				// XKB codes are Linux's plus 8: "a" is found at 38 and returned as 30, "A" at the
				// same key with shifted set.
				if (n == 1 && syms[0] == keysym && code >= 8) {
					*shifted = level == 1;
					return code - 8;
				}
			}
		return 0;
	}
};

std::unique_ptr<VirtualKeyboard> VirtualKeyboard::Connect(const std::string& socket,
	std::string* error)
{
	std::unique_ptr<VirtualKeyboard> k(new VirtualKeyboard());
	k->objects = std::make_unique<Objects>();
	Objects* o = k->objects.get();
	o->connection = ClientConnection::Open(socket.c_str(),
		[o](wl_registry* registry, uint32_t name, const std::string& interface, uint32_t) {
			if (interface == wl_seat_interface.name && o->seat == nullptr)
				o->seat = static_cast<wl_seat*>(
					wl_registry_bind(registry, name, &wl_seat_interface, 1));
			else if (interface == zwp_virtual_keyboard_manager_v1_interface.name)
				o->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(wl_registry_bind(
					registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
		},
		error);
	if (!o->connection)
		return nullptr;
	if (o->manager == nullptr || o->seat == nullptr) {
		*error = "the compositor offers no virtual keyboard";
		return nullptr;
	}
	o->context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
	xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
	o->keymap = o->context != nullptr
		? xkb_keymap_new_from_names(o->context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS)
		: nullptr;
	if (o->keymap == nullptr) {
		*error = "xkbcommon has no US keymap (xkb-data)";
		return nullptr;
	}
	// The protocol takes modifiers as a mask, so the index becomes a bit: index 0 gives 1.
	o->shiftMask = 1u << xkb_keymap_mod_get_index(o->keymap, XKB_MOD_NAME_SHIFT);
	o->keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(o->manager, o->seat);
	if (!o->SendKeymap() || !o->connection->Roundtrip()) {
		*error = "the virtual keyboard's keymap was not taken";
		return nullptr;
	}
	return k;
}

VirtualKeyboard::~VirtualKeyboard() = default;

bool VirtualKeyboard::Press(const std::string& name, bool shift)
{
	Objects* o = objects.get();
	bool shifted = false;
	uint32_t key = o->KeyFor(xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS), &shifted);
	if (key == 0)
		return false;
	uint32_t mods = shift || shifted ? o->shiftMask : 0;
	if (mods != 0)
		zwp_virtual_keyboard_v1_modifiers(o->keyboard, mods, 0, 0, 0);
	zwp_virtual_keyboard_v1_key(o->keyboard, ++o->time, key, WL_KEYBOARD_KEY_STATE_PRESSED);
	zwp_virtual_keyboard_v1_key(o->keyboard, ++o->time, key, WL_KEYBOARD_KEY_STATE_RELEASED);
	// Released again, or Shift would stay held for the next press.
	if (mods != 0)
		zwp_virtual_keyboard_v1_modifiers(o->keyboard, 0, 0, 0, 0);
	return o->connection->Roundtrip();
}

}  // namespace wltest
