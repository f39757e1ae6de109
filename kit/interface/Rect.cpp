// BRect: float rectangles with inclusive edges.
#include "Rect.h"

#include <algorithm>

// Plain arithmetic on four edges, where a width is right minus left and so one less than the
// pixels covered. Nothing here reorders edges that are the wrong way round.
int32 BRect::IntegerWidth() const
{
	return int32(right - left);
}

int32 BRect::IntegerHeight() const
{
	return int32(bottom - top);
}

bool BRect::Contains(BPoint p) const
{
	return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
}

bool BRect::Contains(BRect r) const
{
	return IsValid() && r.IsValid() && r.left >= left && r.right <= right
		&& r.top >= top && r.bottom <= bottom;
}

BRect& BRect::OffsetBy(float dx, float dy)
{
	left += dx;
	right += dx;
	top += dy;
	bottom += dy;
	return *this;
}

BRect& BRect::OffsetTo(float x, float y)
{
	// The far edges come first, since they need the old left and top.
	right = x + (right - left);
	bottom = y + (bottom - top);
	left = x;
	top = y;
	return *this;
}

BRect BRect::OffsetByCopy(float dx, float dy) const
{
	BRect copy = *this;
	return copy.OffsetBy(dx, dy);
}

BRect BRect::operator&(BRect r) const
{
	// Rectangles that do not meet give a left beyond the right, or a top beyond the bottom.
	return BRect(std::max(left, r.left), std::max(top, r.top),
		std::min(right, r.right), std::min(bottom, r.bottom));
}

BRect BRect::operator|(BRect r) const
{
	return BRect(std::min(left, r.left), std::min(top, r.top),
		std::max(right, r.right), std::max(bottom, r.bottom));
}

bool BRect::operator==(BRect r) const
{
	return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
}
