// The line a desktop draws round a bordered kit window (WindowLook), outside
// the frame the kit gives it: the same grey and width on every desktop, so
// that the dock looks alike on each and tests can find its edge.
#pragma once

#include "Desktop.h"

namespace desktop {

constexpr uint32 kBorderRgb = 0x505050;
constexpr uint32 kBorderArgb = 0xff000000 | kBorderRgb;   // opaque, for a buffer

// Pixels of border on each side of the frame.
constexpr int32 BorderWidth(WindowLook look)
{
	return look == WindowLook::kBordered ? 1 : 0;
}

}  // namespace desktop
