/*
 * Turns keymap text into an xkbcommon context, keymap and state, and looks pressed keys up in that
 * state. Compile is the way in, and the Keymap it returns owns all three objects. SetModifiers
 * changes the state and Pressed only reads it, so a key is translated under the modifiers and
 * group last set.
 */
#include "Keymap.h"

#include "KeySyms.h"

#include <xkbcommon/xkbcommon.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace wayland {

namespace {

// Wayland's key codes are Linux input codes; xkbcommon's are X's, 8 more.
const uint32_t kXkbOffset = 8;

// Keeps xkbcommon's first complaint (the context's user data) instead of
// printing it: the caller says in one line why the keymap was refused.
void KeepFirst(xkb_context* context, xkb_log_level, const char* format, va_list args)
{
	auto* first = static_cast<std::string*>(xkb_context_get_user_data(context));
	if (first == nullptr || !first->empty())
		return;
	char line[256];
	vsnprintf(line, sizeof(line), format, args);
	*first = line;
	while (!first->empty() && (first->back() == '\n' || first->back() == ' '))
		first->pop_back();
}

}  // namespace

Keymap::Keymap(xkb_context* context, xkb_keymap* keymap, xkb_state* state)
	: context(context), keymap(keymap), state(state)
{
}

std::unique_ptr<Keymap> Keymap::Compile(const char* data, size_t size, std::string* error)
{
	if (data == nullptr || size == 0 || size > kMaxBytes) {
		*error = "a keymap of " + std::to_string(size) + " bytes (at most "
			+ std::to_string(kMaxBytes) + " taken)";
		return nullptr;
	}
	// The scan stops at size, so text without a NUL is taken whole and nothing past it is read.
	size_t length = strnlen(data, size);
	xkb_context* context = xkb_context_new(
		xkb_context_flags(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
	if (context == nullptr) {
		*error = "xkbcommon has no context";
		return nullptr;
	}
	std::string first;
	xkb_context_set_user_data(context, &first);
	xkb_context_set_log_fn(context, KeepFirst);
	xkb_keymap* keymap = xkb_keymap_new_from_buffer(context, data, length,
		XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
	xkb_state* state = keymap != nullptr ? xkb_state_new(keymap) : nullptr;
	// The context outlives this call but `first` does not: a later complaint finds null in
	// KeepFirst and is dropped.
	xkb_context_set_user_data(context, nullptr);
	if (state == nullptr) {
		*error = "xkbcommon cannot compile it" + (first.empty() ? "" : ": " + first);
		// Null if compiling failed, which the unref accepts; set if only the state could not be
		// made.
		xkb_keymap_unref(keymap);
		xkb_context_unref(context);
		return nullptr;
	}
	return std::unique_ptr<Keymap>(new Keymap(context, keymap, state));
}

Keymap::~Keymap()
{
	xkb_state_unref(state);
	xkb_keymap_unref(keymap);
	xkb_context_unref(context);
}

void Keymap::SetModifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group)
{
	// The one group goes in as the locked layout, with the depressed and latched layouts 0.
	xkb_state_update_mask(state, depressed, latched, locked, 0, 0, group);
}

bool Keymap::Pressed(uint32_t key, desktop::KeyEvent* event) const
{
	// The sum would wrap: 4294967288 + 8 gives 0.
	if (key > UINT32_MAX - kXkbOffset)
		return false;
	xkb_keycode_t code = key + kXkbOffset;
	xkb_keysym_t keysym = xkb_state_key_get_one_sym(state, code);
	if (keysym == XKB_KEY_NoSymbol)
		return false;
	char text[64];
	int length = xkb_state_key_get_utf8(state, code, text, sizeof(text));
	// The length returned leaves out the NUL, so 63 bytes fit and 64 mean the text was cut. The
	// keysym still goes on without text.
	if (length < 0 || size_t(length) >= sizeof(text))
		length = 0;   // none, or longer than any key types
	bool shift =
		xkb_state_mod_name_is_active(state, XKB_MOD_NAME_SHIFT, XKB_STATE_MODS_EFFECTIVE) > 0;
	return desktop::KeyFromSym(keysym, text, size_t(length), shift, event);
}

}  // namespace wayland
