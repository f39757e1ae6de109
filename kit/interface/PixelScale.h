// The kit's pixels against the desktop's screen pixels (Desktop::Scale).
//
// A frame goes out as the whole kit pixels it covers, the way a desktop
// places a frame at scale 1 (its left and top truncated toward zero,
// max(1, floor(right - left) + 1) wide and alike high), each of them
// `scale` screen pixels: on screen it is exactly `scale` times its place at
// scale 1. Coming back, screen measures are floored to whole kit pixels: the
// dock's layout and its pointer rules count whole pixels. At scale 1 every
// function returns its argument unchanged.
#pragma once

#include "Rect.h"

namespace desktop { class Desktop; }

namespace kit {

// Past this a scale is junk from the desktop, not a screen.
const int32 kMaxScale = 8;

// The desktop's scale; 1 without a desktop or when it says something out of range.
int32 DesktopScale(desktop::Desktop* desk);
int32 DesktopScale();   // of the current desktop

BRect ToScreenPixels(BRect frame, int32 scale);
BRect FromScreenPixels(BRect frame, int32 scale);
BPoint FromScreenPixels(BPoint point, int32 scale);

}  // namespace kit
