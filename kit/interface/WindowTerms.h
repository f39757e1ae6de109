// The kit's window codes in the desktop's terms.
#pragma once

#include "Desktop.h"
#include "InterfaceDefs.h"

namespace kit {

// B_BORDERED_WINDOW is bordered; every other type, known or not, is plain.
desktop::WindowLook LookOf(window_type type);
// Any feel but B_FLOATING_ALL_WINDOW_FEEL stacks as a normal window.
desktop::WindowFeel FeelOf(window_feel feel);
// Bits the kit does not know are dropped.
desktop::WindowFlags FlagsOf(uint32 flags);

}  // namespace kit
