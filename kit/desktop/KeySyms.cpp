#include "KeySyms.h"

#include "Text.h"

#include <xkbcommon/xkbcommon-keysyms.h>

namespace desktop {

namespace {

// Longest text one key press tells; a keymap may bind a key to a long string.
const size_t kMaxKeyText = 64;

struct Named {
	uint32_t keysym;
	KeyEvent::Key key;
};

const Named kNamed[] = {
	{XKB_KEY_Left, KeyEvent::kLeft},
	{XKB_KEY_KP_Left, KeyEvent::kLeft},
	{XKB_KEY_Right, KeyEvent::kRight},
	{XKB_KEY_KP_Right, KeyEvent::kRight},
	{XKB_KEY_Up, KeyEvent::kUp},
	{XKB_KEY_KP_Up, KeyEvent::kUp},
	{XKB_KEY_Down, KeyEvent::kDown},
	{XKB_KEY_KP_Down, KeyEvent::kDown},
	{XKB_KEY_Return, KeyEvent::kReturn},
	{XKB_KEY_KP_Enter, KeyEvent::kReturn},
	{XKB_KEY_ISO_Enter, KeyEvent::kReturn},
	{XKB_KEY_Escape, KeyEvent::kEscape},
	{XKB_KEY_Tab, KeyEvent::kTab},
	{XKB_KEY_KP_Tab, KeyEvent::kTab},
	{XKB_KEY_ISO_Left_Tab, KeyEvent::kTab},
};

}  // namespace

bool KeyFromSym(uint32_t keysym, const char* utf8, size_t length, bool shift, KeyEvent* event)
{
	*event = KeyEvent();
	event->shift = shift;
	for (const Named& named : kNamed)
		if (named.keysym == keysym) {
			event->key = named.key;
			return true;
		}
	if (utf8 == nullptr || length == 0 || length > kMaxKeyText)
		return false;
	// Cleaning changes control characters and broken sequences: what it
	// changes is no text a key types.
	std::string clean = CleanUtf8(reinterpret_cast<const uint8_t*>(utf8), length, kMaxKeyText);
	if (clean.size() != length || clean.compare(0, length, utf8, length) != 0)
		return false;
	event->text = std::move(clean);
	return true;
}

}  // namespace desktop
