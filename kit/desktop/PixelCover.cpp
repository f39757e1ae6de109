// The pixels a frame covers (see PixelCover.h).
#include "PixelCover.h"

#include <algorithm>
#include <cmath>

namespace desktop {

namespace {

int32_t Clamp(double value, int32_t low, int32_t high)
{
	// Without this test NaN would come out as high, because std::min keeps its first argument when
	// the comparison fails.
	if (std::isnan(value))
		return low;
	return int32_t(std::max<double>(low, std::min<double>(high, value)));
}

int32_t Side(double low, double high, int32_t maxSide)
{
	double span = high - low;
	// Both edges count: 0 to 99 gives 100 pixels, 0 to 0 gives 1. A negative or NaN span fails the
	// test and also gives 1.
	return span >= 0 ? Clamp(std::floor(span) + 1, 1, std::max(maxSide, 1)) : 1;
}

}  // namespace

PixelRect PixelsCovered(BRect frame, const PixelLimits& limits)
{
	PixelRect g;
	g.x = Clamp(std::trunc(double(frame.left)), limits.minCoordinate, limits.maxCoordinate);
	g.y = Clamp(std::trunc(double(frame.top)), limits.minCoordinate, limits.maxCoordinate);
	g.width = Side(frame.left, frame.right, limits.maxSide);
	g.height = Side(frame.top, frame.bottom, limits.maxSide);
	return g;
}

}  // namespace desktop
