// What a compositor sends as a keymap: any bytes of any size, compiled as
// the Wayland desktop compiles them; a keymap that compiles then has every
// key pressed under any modifiers, and what a key tells must be the kit's
// code or clean text. The first byte picks the modifiers, the next four a
// keysym that goes with the rest (as its text) through the translation both
// desktops share; the rest is the keymap.
#include "FuzzCheck.h"
#include "KeySyms.h"
#include "Keymap.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size <= 5)
		return 0;
	uint32_t keysym = uint32_t(data[1]) << 24 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 8
		| data[4];
	desktop::KeyEvent event;
	const char* rest = reinterpret_cast<const char*>(data + 5);
	if (desktop::KeyFromSym(keysym, rest, size - 5, data[0] & 1, &event)
		&& event.key == desktop::KeyEvent::kText
		&& (event.text.empty() || !fuzzcheck::CleanText(event.text)))
		fuzzcheck::Fail("key text not clean", event.text);

	std::string error;
	std::unique_ptr<wayland::Keymap> keymap =
		wayland::Keymap::Compile(rest, size - 5, &error);
	if (!keymap) {
		if (error.empty())
			fuzzcheck::Fail("a keymap refused with no reason", error);
		return 0;
	}
	uint32_t mods = data[0];
	keymap->SetModifiers(mods & 0x0f, mods & 0x30, mods & 0xc0, mods >> 6);
	for (uint32_t key = 0; key < 256; key++) {
		if (!keymap->Pressed(key, &event))
			continue;
		if (event.key == desktop::KeyEvent::kText ? !fuzzcheck::CleanText(event.text)
												   || event.text.empty() || event.text.size() > 64
												 : !event.text.empty())
			fuzzcheck::Fail("a key told more than a code or clean text", event.text);
	}
	keymap->Pressed(UINT32_MAX, &event);
	return 0;
}
