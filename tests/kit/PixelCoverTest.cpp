// The one rule by which every desktop turns a kit frame into pixels: what a
// frame covers at its edges, and what comes of frames no display can show.
#include "PixelCover.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using desktop::PixelLimits;
using desktop::PixelRect;
using desktop::PixelsCovered;

const PixelLimits kX{-16384, 16383, 16384};

TEST(PixelsCovered, FramesWithInclusiveEdges)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	struct Case {
		const char* what;
		BRect frame;
		PixelRect covered;
	} cases[] = {
		{"whole pixels", BRect(10, 20, 109, 69), {10, 20, 100, 50}},
		{"one pixel", BRect(3, 4, 3, 4), {3, 4, 1, 1}},
		{"fractions inside one pixel", BRect(10.7f, 20.2f, 10.9f, 20.4f), {10, 20, 1, 1}},
		{"fractional span", BRect(0.5f, 0.5f, 10.4f, 2.6f), {0, 0, 10, 3}},
		{"negative edges truncate toward zero", BRect(-0.5f, -10.75f, 9.5f, -1.75f),
			{0, -10, 11, 10}},
		{"inverted", BRect(5, 5, 1, 1), {5, 5, 1, 1}},
		{"the default (empty) rectangle", BRect(), {0, 0, 1, 1}},
		{"huge sides", BRect(0, 0, 1e9f, 1e30f), {0, 0, 16384, 16384}},
		{"far away", BRect(1e9f, -1e9f, 1e9f + 10, -1e9f + 10), {16383, -16384, 1, 1}},
		{"NaN", BRect(nan, nan, nan, nan), {-16384, -16384, 1, 1}},
		{"infinite right", BRect(0, 0, inf, 9), {0, 0, 16384, 10}},
		{"infinite left", BRect(-inf, 0, 0, 9), {-16384, 0, 16384, 10}},
		{"both infinite", BRect(-inf, -inf, inf, inf), {-16384, -16384, 16384, 16384}},
	};
	for (const Case& c : cases)
		EXPECT_EQ(PixelsCovered(c.frame, kX), c.covered) << c.what;
}

TEST(PixelsCovered, TheLimitsAreTheCallers)
{
	// What X can place (16-bit positions) and what a float holds exactly.
	EXPECT_EQ(PixelsCovered(BRect(40000, -40000, 40099, -39990), {-16384, 16383, 16384}),
		(PixelRect{16383, -16384, 100, 11}));
	EXPECT_EQ(PixelsCovered(BRect(40000, -40000, 40099, -39990), {-(1 << 23), 1 << 23, 16384}),
		(PixelRect{40000, -40000, 100, 11}));
	EXPECT_EQ(PixelsCovered(BRect(0, 0, 99, 99), {0, 0, 50}), (PixelRect{0, 0, 50, 50}));
	// A side limit below one still leaves the one pixel every frame covers.
	EXPECT_EQ(PixelsCovered(BRect(0, 0, 99, 99), {0, 0, 0}), (PixelRect{0, 0, 1, 1}));
}

TEST(PixelRect, ContainsItsPixelsAndNotTheEdgePast)
{
	const PixelRect r{10, 20, 3, 2};   // x 10..12, y 20..21
	struct Case {
		double x, y;
		bool inside;
	} cases[] = {
		{10, 20, true}, {12.99, 21.99, true}, {11.5, 20.5, true},
		{13, 20, false}, {10, 22, false}, {9.99, 20, false}, {10, 19.99, false},
	};
	for (const Case& c : cases)
		EXPECT_EQ(r.Contains(c.x, c.y), c.inside) << c.x << ", " << c.y;
	EXPECT_FALSE((PixelRect{0, 0, 0, 0}).Contains(0, 0));
}

}  // namespace
