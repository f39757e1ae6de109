// Conversions between the kit's pixels and the desktop's screen pixels.
#include "PixelScale.h"

#include "Desktop.h"
#include "ScreenPixels.h"

#include <algorithm>
#include <cmath>

namespace kit {

int32 DesktopScale(desktop::Desktop* desk)
{
	if (desk == nullptr)
		return 1;
	int32 scale = desk->Scale();
	return scale >= 1 && scale <= kMaxScale ? scale : 1;
}

int32 DesktopScale()
{
	return DesktopScale(desktop::Current());
}

BRect ToScreenPixels(BRect frame, int32 scale)
{
	if (scale == 1)
		return frame;
	// The kit pixels the frame covers, as a desktop places a frame at scale 1.
	float left = std::trunc(frame.left);
	float top = std::trunc(frame.top);
	float width = std::max(1.0f, std::floor(frame.right - frame.left) + 1);
	float height = std::max(1.0f, std::floor(frame.bottom - frame.top) + 1);
	if (!(width >= 1))   // NaN
		width = 1;
	if (!(height >= 1))
		height = 1;
	float s = float(scale);
	return BRect(left * s, top * s, (left + width) * s - 1, (top + height) * s - 1);
}

BRect FromScreenPixels(BRect frame, int32 scale)
{
	return desktop::FromScreenPixels(frame, scale);
}

BPoint FromScreenPixels(BPoint point, int32 scale)
{
	if (scale == 1)
		return point;
	float s = float(scale);
	return BPoint(std::floor(point.x / s), std::floor(point.y / s));
}

}  // namespace kit
