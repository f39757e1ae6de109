// A float rectangle with inclusive right and bottom edges: (0, 0, 39, 39)
// covers 40 x 40 pixels and its width is 39.
#pragma once

#include "Point.h"

class BRect {
public:
	float left;
	float top;
	float right;
	float bottom;

	// The default rectangle is invalid (right < left), as an empty area.
	constexpr BRect() : left(0), top(0), right(-1), bottom(-1) {}
	constexpr BRect(float l, float t, float r, float b)
		: left(l), top(t), right(r), bottom(b) {}
	constexpr BRect(BPoint leftTop, BPoint rightBottom)
		: left(leftTop.x), top(leftTop.y), right(rightBottom.x), bottom(rightBottom.y) {}

	void Set(float l, float t, float r, float b) { left = l; top = t; right = r; bottom = b; }
	float Width() const { return right - left; }
	float Height() const { return bottom - top; }
	int32 IntegerWidth() const;
	int32 IntegerHeight() const;
	bool IsValid() const { return left <= right && top <= bottom; }
	BPoint LeftTop() const { return BPoint(left, top); }
	BPoint RightBottom() const { return BPoint(right, bottom); }

	bool Contains(BPoint p) const;    // all four edges count as inside
	bool Contains(BRect r) const;

	BRect& OffsetBy(float dx, float dy);
	BRect& OffsetTo(float x, float y);
	BRect OffsetByCopy(float dx, float dy) const;
	BRect operator&(BRect r) const;   // intersection
	BRect operator|(BRect r) const;   // union
	bool operator==(BRect r) const;
	bool operator!=(BRect r) const { return !(*this == r); }
};
