// Key presses from a display's keyboard, in the kit's terms: what both real
// desktops share once their own protocol has turned a key code into an X
// keysym (the same values on X11 and in xkbcommon) and the UTF-8 it types.
//
// Pure: any keysym and any bytes give a sound answer, so a hostile keymap
// cannot make a key tell more than the kit's codes and clean text.
#pragma once

#include "Desktop.h"

#include <cstddef>
#include <cstdint>

namespace desktop {

// The kit's key for `keysym`, with `shift` as held: the navigation keys by
// name (the keypad's too, and Shift+Tab's ISO_Left_Tab as Tab), else the
// `utf8` text it types (`length` bytes) when that is clean UTF-8 with no
// control character. False for a key that neither names nor types (Shift,
// F1, Backspace, a Ctrl+letter): such a key is not told.
bool KeyFromSym(uint32_t keysym, const char* utf8, size_t length, bool shift, KeyEvent* event);

}  // namespace desktop
