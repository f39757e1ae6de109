// Which pixels a kit frame covers, the one rule every desktop places windows
// and finds the window under the pointer by, so that a frame means the same
// pixels on X11, on Wayland and on the virtual desktop.
//
// Pure: any frame, NaN and infinities included, gives a sound rectangle.
#pragma once

#include "Rect.h"

#include <cstdint>

namespace desktop {

// Whole pixels: x, y, width, height (the right and bottom are exclusive).
struct PixelRect {
	int32_t x = 0, y = 0, width = 0, height = 0;
	bool operator==(const PixelRect& o) const
	{
		return x == o.x && y == o.y && width == o.width && height == o.height;
	}
	bool Contains(double px, double py) const
	{
		return px >= x && py >= y && px < double(x) + width && py < double(y) + height;
	}
};

// What a desktop can express: left and top edges within
// [minCoordinate, maxCoordinate], sides from 1 to maxSide.
struct PixelLimits {
	int32_t minCoordinate;
	int32_t maxCoordinate;
	int32_t maxSide;
};

// The kit's frames have inclusive right and bottom edges: the left and top
// are truncated toward zero, and the frame is max(1, floor(right - left) + 1)
// pixels wide and alike high, so an empty or inverted frame still covers one
// pixel. Everything is then clamped to `limits`; a NaN edge gives the lowest
// position and a side of one.
PixelRect PixelsCovered(BRect frame, const PixelLimits& limits);

}  // namespace desktop
