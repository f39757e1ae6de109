// Screen pixels in units of a scale (see ScreenPixels.h).
#include "ScreenPixels.h"

#include <cmath>

namespace desktop {

BRect FromScreenPixels(BRect frame, int32 scale)
{
	if (scale == 1)
		return frame;
	float s = float(scale);
	return BRect(std::floor(frame.left / s), std::floor(frame.top / s),
		std::floor((frame.right + 1) / s) - 1, std::floor((frame.bottom + 1) / s) - 1);
}

}  // namespace desktop
