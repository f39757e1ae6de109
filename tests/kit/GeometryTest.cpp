// BRect and BPoint: inclusive edges and truncating integer sizes.
#include "Rect.h"

#include <gtest/gtest.h>

TEST(BRect, ContainsCountsEveryEdge)
{
	// The right and bottom edges belong to the rectangle, so 39 is inside and 39.01 is not.
	BRect r(0, 0, 39, 39);
	struct Case { BPoint p; bool inside; } cases[] = {
		{{0, 0}, true}, {{39, 39}, true}, {{39, 0}, true}, {{0, 39}, true},
		{{20.5f, 3.25f}, true}, {{39.01f, 10}, false}, {{-0.01f, 10}, false},
		{{10, 40}, false}, {{10, -1}, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.p.x << ", " << c.p.y);
		EXPECT_EQ(r.Contains(c.p), c.inside);
	}
	EXPECT_TRUE(BRect(5, 5, 5, 5).Contains(BPoint(5, 5)));
	// A default rectangle is invalid and holds no point, not even the origin.
	EXPECT_FALSE(BRect().Contains(BPoint(0, 0)));
}

TEST(BRect, ContainsRect)
{
	BRect r(0, 0, 39, 39);
	EXPECT_TRUE(r.Contains(BRect(0, 0, 39, 39)));
	EXPECT_TRUE(r.Contains(BRect(10, 10, 20, 20)));
	EXPECT_FALSE(r.Contains(BRect(10, 10, 40, 20)));
	EXPECT_FALSE(r.Contains(BRect()));
}

TEST(BRect, SizesAreRightMinusLeftAndIntegerOnesTruncate)
{
	// Width is one less than the pixels covered: 0 to 39 is 40 pixels but a width of 39.
	BRect r(0, 0, 39, 39);
	EXPECT_EQ(r.Width(), 39);
	EXPECT_EQ(r.IntegerWidth(), 39);
	BRect f(0.5f, 1, 10.25f, 8.9f);
	EXPECT_FLOAT_EQ(f.Width(), 9.75f);
	EXPECT_EQ(f.IntegerWidth(), 9);
	EXPECT_EQ(f.IntegerHeight(), 7);
	// The width of -0.5 becomes 0, not -1, so an integer width of 0 does not prove a rectangle
	// valid.
	EXPECT_EQ(BRect(10, 0, 9.5f, 0).IntegerWidth(), 0);   // toward zero
	EXPECT_EQ(BRect(10, 0, 8, 0).IntegerWidth(), -2);
	EXPECT_FALSE(BRect().IsValid());
	EXPECT_TRUE(BRect(0, 0, 0, 0).IsValid());
}

TEST(BRect, OffsetsAndSetOperations)
{
	BRect r(10, 20, 30, 40);
	EXPECT_EQ(r.OffsetByCopy(5, -5), BRect(15, 15, 35, 35));
	EXPECT_EQ(r, BRect(10, 20, 30, 40));
	BRect moved = r;
	// Moves the left top corner to the given point and keeps the size: 20 wide, so the right edge
	// goes to 20.5.
	moved.OffsetTo(0.5f, 100);
	EXPECT_EQ(moved, BRect(0.5f, 100, 20.5f, 120));
	EXPECT_EQ(r & BRect(25, 0, 100, 30), BRect(25, 20, 30, 30));
	// Without overlap the edges cross, left 31 against right 30, which makes the result invalid.
	EXPECT_FALSE((r & BRect(31, 0, 40, 10)).IsValid());
	// The union is the smallest rectangle around both, including corners that neither covers.
	EXPECT_EQ(r | BRect(0, 30, 15, 50), BRect(0, 20, 30, 50));
	EXPECT_EQ(r.LeftTop(), BPoint(10, 20));
	EXPECT_EQ(r.RightBottom(), BPoint(30, 40));
}

TEST(BPoint, Arithmetic)
{
	BPoint p(1.5f, 2);
	p += BPoint(1, 1);
	EXPECT_EQ(p, BPoint(2.5f, 3));
	EXPECT_EQ(p - BPoint(0.5f, 1), BPoint(2, 2));
}
