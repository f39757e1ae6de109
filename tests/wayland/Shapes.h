// What the dock's windows look like in a screenshot, for the end-to-end
// tests on any compositor: the bar and the popup found by their border.
#pragma once

#include "Session.h"

namespace wltest {

const uint32_t kBorder = 0x505050;
// The bar's top edge at rest, on a screen `height` high.
inline int RestTop(int height)
{
	return height - 1 - 60;
}
const int kIconWidth = 39;

struct Box {
	int x = 0, y = 0, width = 0, height = 0;
	bool Found() const { return width > 0; }
};

inline bool IsBorder(const Image& image, int x, int y)
{
	return image.At(x, y) == kBorder;
}

// The longest run of border pixels on row `y`, if it can be a window's edge
// (the pointer's image is drawn into the screenshots and may hold the colour).
inline bool Edge(const Image& image, int y, int* left, int* right)
{
	int bestLeft = -1, bestLength = 0;
	for (int x = 0; x < image.width;) {
		if (!IsBorder(image, x, y)) {
			x++;
			continue;
		}
		int start = x;
		while (x < image.width && IsBorder(image, x, y))
			x++;
		if (x - start > bestLength) {
			bestLength = x - start;
			bestLeft = start;
		}
	}
	if (bestLength < 3)   // the empty bar is one pixel inside its border
		return false;
	*left = bestLeft;
	*right = bestLeft + bestLength - 1;
	return true;
}

// The bar: the lowest border row on the bar's rows gives its bottom edge and
// width; its left border, followed up, its top.
// `restTop`: where the bar rests, when not on the image's own bottom (scaled).
inline Box BarIn(const Image& image, int restTop = -1)
{
	if (restTop < 0)
		restTop = RestTop(image.height);
	for (int y = image.height - 1; y >= restTop - 1; y--) {
		int left, right;
		if (!Edge(image, y, &left, &right))
			continue;
		int top = y;
		while (top > 0 && IsBorder(image, left, top - 1))
			top--;
		if (y - top + 1 < 3)
			continue;
		return {left, top, right - left + 1, y - top + 1};
	}
	return Box();
}

// The popup: the highest border row above the bar gives its top edge and
// width; its left border, followed down, its bottom (it is drawn over the bar).
inline Box PopupIn(const Image& image)
{
	for (int y = 0; y < RestTop(image.height) - 1; y++) {
		int left, right;
		if (!Edge(image, y, &left, &right))
			continue;
		int bottom = y;
		while (bottom + 1 < image.height && IsBorder(image, left, bottom + 1))
			bottom++;
		if (bottom - y + 1 < 3)
			continue;
		return {left, y, right - left + 1, bottom - y + 1};
	}
	return Box();
}

}  // namespace wltest
