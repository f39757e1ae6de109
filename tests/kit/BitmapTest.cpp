// BBitmap: layout, initial contents, bad input and SetBits conversion.
#include "Bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Steps by BytesPerRow, not by the width, so it also lands on the row's start when rows are
// padded: with 3 pixels in B_CMAP8, row 1 begins at byte 4.
const uint8* Row(const BBitmap& bitmap, int32 y)
{
	return static_cast<const uint8*>(bitmap.Bits()) + y * bitmap.BytesPerRow();
}

}  // namespace

TEST(BBitmap, RowsArePaddedToFourBytes)
{
	// Edges are inclusive, so 0 to 4 is 5 pixels, padded from 5 bytes to 8. In the last case 12.5
	// - 10 is 2.5, cut to 2, plus 1 makes 3 pixels of 4 bytes each.
	struct Case { BRect bounds; color_space space; int32 width, height, bytesPerRow; } cases[] = {
		{BRect(0, 0, 31, 31), B_CMAP8, 32, 32, 32},
		{BRect(0, 0, 4, 1), B_CMAP8, 5, 2, 8},
		{BRect(0, 0, 0, 0), B_CMAP8, 1, 1, 4},
		{BRect(0, 0, 2, 2), B_RGB32, 3, 3, 12},
		{BRect(10, 20, 12.5f, 21), B_RGBA32, 3, 2, 12},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.width);
		BBitmap bitmap(c.bounds, c.space);
		ASSERT_EQ(bitmap.InitCheck(), B_OK);
		EXPECT_TRUE(bitmap.IsValid());
		EXPECT_EQ(bitmap.PixelWidth(), c.width);
		EXPECT_EQ(bitmap.PixelHeight(), c.height);
		EXPECT_EQ(bitmap.BytesPerRow(), c.bytesPerRow);
		EXPECT_EQ(bitmap.BitsLength(), c.bytesPerRow * c.height);
		EXPECT_EQ(bitmap.Bounds(), c.bounds);
		EXPECT_EQ(bitmap.ColorSpace(), c.space);
	}
}

TEST(BBitmap, IndexedStartsTransparentOthersZero)
{
	BBitmap indexed(BRect(0, 0, 31, 31), B_CMAP8);
	const uint8* bits = static_cast<const uint8*>(indexed.Bits());
	// Rows of 32 one-byte pixels need no padding, so each byte looked at here is a pixel.
	for (int32 i = 0; i < indexed.BitsLength(); i++)
		ASSERT_EQ(bits[i], B_TRANSPARENT_MAGIC_CMAP8) << i;
	BBitmap rgba(BRect(0, 0, 7, 7), B_RGBA32);
	const uint8* zero = static_cast<const uint8*>(rgba.Bits());
	for (int32 i = 0; i < rgba.BitsLength(); i++)
		ASSERT_EQ(zero[i], 0) << i;
}

TEST(BBitmap, BadBoundsOrSpaceGiveBadValueAndNoBits)
{
	// The height of -0.5 truncates to 0, which would pass for a single row, so the bounds must be
	// judged before truncation. At 1e9 pixels a side the byte count is far beyond an int32.
	struct Case { BRect bounds; color_space space; } cases[] = {
		{BRect(), B_RGBA32},
		{BRect(0, 0, -1, 10), B_CMAP8},
		{BRect(0, 0, 10, -0.5f), B_RGB32},
		{BRect(0, 0, 10, 10), B_NO_COLOR_SPACE},
		{BRect(0, 0, 10, 10), color_space(0x1234)},
		{BRect(0, 0, 1e9f, 1e9f), B_RGBA32},
	};
	for (const Case& c : cases) {
		BBitmap bitmap(c.bounds, c.space);
		EXPECT_NE(bitmap.InitCheck(), B_OK);
		EXPECT_FALSE(bitmap.IsValid());
		EXPECT_EQ(bitmap.Bits(), nullptr);
		EXPECT_EQ(bitmap.BitsLength(), 0);
		bitmap.SetBits("abcd", 4, 0, c.space);   // harmless
	}
	// The loop accepts any error; the exact code is asked for only here, once for the bounds and
	// once for the colour space.
	EXPECT_EQ(BBitmap(BRect(), B_RGBA32).InitCheck(), B_BAD_VALUE);
	EXPECT_EQ(BBitmap(BRect(0, 0, 3, 3), B_NO_COLOR_SPACE).InitCheck(), B_BAD_VALUE);
}

TEST(BBitmap, SetBitsSameSpaceCopiesClampedToTheBuffer)
{
	BBitmap bitmap(BRect(0, 0, 1, 1), B_RGBA32);   // 16 bytes
	std::vector<uint8> data(64, 0xab);
	// From offset 8 only 8 of the 64 bytes fit, so bytes 0 to 7 keep their initial zero.
	bitmap.SetBits(data.data(), int32(data.size()), 8, B_RGBA32);
	const uint8* bits = static_cast<const uint8*>(bitmap.Bits());
	for (int32 i = 0; i < 16; i++)
		EXPECT_EQ(bits[i], i < 8 ? 0 : 0xab) << i;
	bitmap.SetBits(data.data(), 4, 16, B_RGBA32);    // past the end: nothing
	bitmap.SetBits(data.data(), 4, -4, B_RGBA32);    // before the start: nothing
	bitmap.SetBits(nullptr, 4, 0, B_RGBA32);
	bitmap.SetBits(data.data(), -1, 0, B_RGBA32);
	// Had the offset of -4 been moved up to 0 instead of refused, 0xab would stand here.
	EXPECT_EQ(bits[0], 0);
}

// RGBA data (B, G, R, A bytes, unpadded rows) into an indexed bitmap whose
// rows are padded: every pixel through index_for_color, the padding untouched.
TEST(BBitmap, SetBitsConvertsRgbaIntoIndexed)
{
	BBitmap bitmap(BRect(0, 0, 2, 1), B_CMAP8);   // 3 x 2, rows of 4 bytes
	// The fifth colour is nearly black but has alpha 0, so it must become the transparent index
	// and not a dark one.
	rgb_color colours[6] = {
		{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255},
		{255, 255, 255, 255}, {10, 10, 10, 0}, {0, 0, 0, 255},
	};
	std::vector<uint8> data;
	for (rgb_color c : colours) {
		data.insert(data.end(), {c.blue, c.green, c.red, c.alpha});
	}
	bitmap.SetBits(data.data(), int32(data.size()), 0, B_RGBA32);
	for (int32 i = 0; i < 6; i++) {
		SCOPED_TRACE(i);
		// Pixel i sits at row i / 3, column i % 3: i = 4 is row 1, column 1.
		EXPECT_EQ(Row(bitmap, i / 3)[i % 3], index_for_color(colours[i]));
	}
	EXPECT_EQ(Row(bitmap, 1)[1], B_TRANSPARENT_MAGIC_CMAP8);
	EXPECT_EQ(Row(bitmap, 0)[3], B_TRANSPARENT_MAGIC_CMAP8);   // padding
	// The loop above compares only with index_for_color; looking the index up in the palette shows
	// that it really stands for red.
	EXPECT_EQ(system_colors()->color_list[Row(bitmap, 0)[0]], colours[0]);
}

TEST(BBitmap, SetBitsConversionStopsAtTheEnd)
{
	BBitmap bitmap(BRect(0, 0, 1, 1), B_CMAP8);
	std::vector<uint8> data(4 * 100, 0xff);   // far more white pixels than fit
	// The offset counts bytes of the bitmap, not of the source: a row is 2 pixels and 2 bytes of
	// padding, so 4 is the start of row 1. Of the 100 source pixels only 2 fit.
	bitmap.SetBits(data.data(), int32(data.size()), 4, B_RGBA32);   // from row 1
	EXPECT_EQ(Row(bitmap, 0)[0], B_TRANSPARENT_MAGIC_CMAP8);
	uint8 white = index_for_color({255, 255, 255, 255});
	EXPECT_EQ(Row(bitmap, 1)[0], white);
	EXPECT_EQ(Row(bitmap, 1)[1], white);
	EXPECT_EQ(Row(bitmap, 1)[2], B_TRANSPARENT_MAGIC_CMAP8);   // padding
	bitmap.SetBits(data.data(), 3, 0, B_RGBA32);   // less than a pixel: nothing
	EXPECT_EQ(Row(bitmap, 0)[0], B_TRANSPARENT_MAGIC_CMAP8);
}
