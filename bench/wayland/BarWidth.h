// The dock's bar as a screenshot of the headless sway shows it, for the
// Wayland benchmarks.
#pragma once

#include "Session.h"

namespace bench {

// The bar's width on the screen (its border's bottom row), 0 when none.
inline int BarWidth(wltest::Sway& sway)
{
	wltest::Image image;
	if (!sway.Screenshot(&image))
		return 0;
	for (int y = image.height - 1; y >= image.height - 80; y--) {
		int count = 0;
		for (int x = 0; x < image.width; x++)
			count += image.At(x, y) == 0x505050;
		if (count >= 3)
			return count;
	}
	return 0;
}

}  // namespace bench
