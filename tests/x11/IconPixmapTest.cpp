// The WM_HINTS icon decoders, without a server: the hints, the image
// layouts X servers announce, and what GetImage's bytes come to.
#include "IconPixmap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using x11::ImageLayout;
using x11::PixelFormat;
using x11::PixmapImage;

// Each case is a WM_HINTS property as 32-bit values: the flags at index 0, the pixmap at 3, the
// mask at 7, nine values when whole. An id comes back when its flag is set and the array reaches
// it, and is 0 otherwise. A mask flagged without a pixmap is dropped too, since there is nothing
// for it to cut.
TEST(WmHintsIcon, OnlyWhatTheFlagsName)
{
	const uint32_t pixmapFlag = 1 << 2, maskFlag = 1 << 5;
	struct Case {
		const char* what;
		std::vector<uint32_t> longs;
		uint32_t pixmap, mask;
	} cases[] = {
		{"both", {pixmapFlag | maskFlag, 1, 1, 0x500001, 0, 0, 0, 0x500002, 0}, 0x500001, 0x500002},
		{"no flags", {0, 1, 1, 0x500001, 0, 0, 0, 0x500002, 0}, 0, 0},
		{"a mask without a pixmap", {maskFlag, 1, 1, 0x500001, 0, 0, 0, 0x500002, 0}, 0, 0},
		{"cut before the mask", {pixmapFlag | maskFlag, 1, 1, 0x500001}, 0x500001, 0},
		{"cut before the pixmap", {pixmapFlag, 1, 1}, 0, 0},
		{"empty", {}, 0, 0},
	};
	for (const Case& c : cases) {
		// The length is what bounds the read: four values with both flags set give the pixmap at
		// index 3 and no mask, because index 7 lies past the end.
		x11::HintsIcon hints = x11::ParseWmHintsIcon(c.longs.data(), c.longs.size());
		EXPECT_EQ(hints.pixmap, c.pixmap) << c.what;
		EXPECT_EQ(hints.mask, c.mask) << c.what;
	}
}

// A depth 1 layout. It leaves `bitsPerPixel` at its default; what the bitmap cases vary is the
// unit and the two orders, which together decide where a pixel's bit lies.
ImageLayout Bitmap(int32_t width, int32_t height, int32_t unit = 32, bool msbBytes = false,
	bool msbBits = false)
{
	ImageLayout layout;
	layout.width = width;
	layout.height = height;
	layout.depth = 1;
	layout.scanlinePad = 32;
	layout.bitmapUnit = unit;
	layout.msbByteOrder = msbBytes;
	layout.msbBitOrder = msbBits;
	return layout;
}

// A layout of whole pixel values, where `bpp` may exceed `depth`: 24 in 32 leaves a spare byte in
// each pixel. `msbBitOrder` keeps its default; even the 4-bit cases take their nibble order from
// `msbBytes`.
ImageLayout Z(int32_t width, int32_t height, int32_t depth, int32_t bpp, bool msbBytes = false,
	int32_t pad = 32)
{
	ImageLayout layout;
	layout.width = width;
	layout.height = height;
	layout.depth = depth;
	layout.bitsPerPixel = bpp;
	layout.scanlinePad = pad;
	layout.msbByteOrder = msbBytes;
	layout.bitmapUnit = 32;
	return layout;
}

TEST(IconPixmapLayout, RowsArePaddedAndUnsoundLayoutsRefused)
{
	// `Bitmap` fixes the pad at 32, so this case changes it afterwards: a 32-bit unit cannot fit a
	// row padded to 16.
	ImageLayout unitOverPad = Bitmap(8, 1);
	unitOverPad.scanlinePad = 16;
	ImageLayout oddPad = Z(3, 1, 24, 32, false, 7);
	struct Case {
		const char* what;
		ImageLayout layout;
		// The row's bits rounded up to the pad, in bytes, or 0 for a refused layout. Three pixels
		// of 24 bits are 72 bits, padded to 96, so 12 bytes; a bitmap row of 33 pads to 64 bits,
		// so 8. The limit on a side is inclusive: 1024 pixels give 4096 bytes, 1025 give 0.
		size_t bytes;
	} cases[] = {
		{"bitmap of 33", Bitmap(33, 1), 8},
		{"bitmap of 1", Bitmap(1, 1), 4},
		{"32 bits a pixel", Z(3, 1, 24, 32), 12},
		{"24 bits a pixel, padded", Z(3, 1, 24, 24), 12},
		{"16 bits, padded to 16", Z(3, 1, 16, 16, false, 16), 6},
		{"4 bits, padded to 8", Z(3, 1, 4, 4, false, 8), 2},
		{"the largest side", Z(1024, 1, 24, 32), 4096},
		{"no width", Z(0, 1, 24, 32), 0},
		{"no height", Z(1, 0, 24, 32), 0},
		{"too wide", Z(1025, 1, 24, 32), 0},
		{"too high", Z(1, 1025, 24, 32), 0},
		{"negative", Z(-4, 1, 24, 32), 0},
		{"12 bits a pixel", Z(3, 1, 12, 12), 0},
		{"depth over its bits", Z(3, 1, 32, 24), 0},
		{"a pad of 7", oddPad, 0},
		{"a bitmap unit over the pad", unitOverPad, 0},
		{"depth 0", Z(3, 1, 0, 32), 0},
	};
	for (const Case& c : cases)
		EXPECT_EQ(x11::RowBytes(c.layout), c.bytes) << c.what;
}

// The one row of a one-row image decoded at its own width (no scaling): it
// sits in the middle of the square icon.
std::vector<uint32_t> Row(const PixmapImage& image, const PixmapImage* mask = nullptr)
{
	desktop::Icon icon;
	int32_t width = image.layout.width;
	// A refused image gives an empty row, which fails the callers' comparisons because they expect
	// pixels.
	if (!x11::DecodeIconPixmap(image, mask, width, &icon))
		return {};
	// With an even width the middle rounds down: width 16 gives row 7, so the copy starts at pixel
	// 112, and width 2 gives row 0.
	auto start = icon.pixels.begin() + size_t((width - 1) / 2) * width;
	return std::vector<uint32_t>(start, start + width);
}

// The result points into `bytes` and copies nothing, so the vector must outlive it. The default
// format has 8 bits each of red, green and blue and no alpha.
PixmapImage Image(const std::vector<uint8_t>& bytes, const ImageLayout& layout,
	PixelFormat format = {0xff0000, 0xff00, 0xff, 0, false})
{
	PixmapImage image;
	image.data = bytes.data();
	image.length = bytes.size();
	image.layout = layout;
	image.format = format;
	return image;
}

TEST(IconPixmap, BitmapsInEveryByteAndBitOrderAreBlackOnWhite)
{
	const uint32_t black = 0xff000000, white = 0xffffffff;
	// Pixel 9 of 16 set, in each order a server may use.
	struct Case {
		const char* what;
		int32_t unit;
		bool msbBytes, msbBits;
		// Where bytes and bits run the same way, pixel 9 is in byte 1: bit 1 (0x02) counted from
		// the low end, 0x40 from the high end. Where they differ, the unit matters. With LSB bits
		// it is 0x00000200, stored high byte first as 00 00 02 00; with MSB bits it is bit 22,
		// 0x00400000, stored low byte first as 00 00 40 00.
		std::vector<uint8_t> bytes;
	} cases[] = {
		{"LSB bytes, LSB bits", 32, false, false, {0x00, 0x02, 0, 0}},
		{"MSB bytes, MSB bits", 32, true, true, {0x00, 0x40, 0, 0}},
		{"MSB bytes, LSB bits, 32-bit units", 32, true, false, {0, 0, 0x02, 0x00}},
		{"LSB bytes, MSB bits, 32-bit units", 32, false, true, {0, 0, 0x40, 0x00}},
		{"LSB bytes, MSB bits, 8-bit units", 8, false, true, {0x00, 0x40, 0, 0}},
	};
	for (const Case& c : cases) {
		std::vector<uint32_t> row = Row(Image(c.bytes, Bitmap(16, 1, c.unit, c.msbBytes, c.msbBits)));
		ASSERT_EQ(row.size(), 16u) << c.what;
		for (int x = 0; x < 16; x++)
			EXPECT_EQ(row[x], x == 9 ? black : white) << c.what << " pixel " << x;
	}
}

TEST(IconPixmap, PixelsOfEachDepthBecomeStraightColours)
{
	PixelFormat rgb{0xff0000, 0xff00, 0xff, 0, false};
	PixelFormat rgb565{0xf800, 0x07e0, 0x001f, 0, false};
	PixelFormat argb{0xff0000, 0xff00, 0xff, 0xff000000, true};
	PixelFormat tiny{0x4, 0x2, 0x1, 0, false};
	struct Case {
		const char* what;
		ImageLayout layout;
		PixelFormat format;
		std::vector<uint8_t> bytes;
		// Straight ARGB. Without an alpha mask the result is opaque, whatever the spare byte holds
		// (0xee here). Premultiplied red 0x80 under alpha 0x80 divides back to 0xff, and alpha 0
		// gives plain 0 with no division by it. Narrow channels stretch to the full range: 31 of
		// 31 in 5-6-5 and 1 of 1 in `tiny` both become 0xff.
		std::vector<uint32_t> pixels;
	} cases[] = {
		{"24 in 32, LSB", Z(2, 1, 24, 32), rgb, {0x30, 0x20, 0x10, 0xee, 0xff, 0, 0, 0},
			{0xff102030, 0xff0000ff}},
		{"24 in 32, MSB", Z(2, 1, 24, 32, true), rgb, {0xee, 0x10, 0x20, 0x30, 0, 0, 0, 0xff},
			{0xff102030, 0xff0000ff}},
		{"24 in 24", Z(2, 1, 24, 24), rgb, {0x30, 0x20, 0x10, 0x00, 0xff, 0x00, 0, 0},
			{0xff102030, 0xff00ff00}},
		{"16, 5-6-5", Z(2, 1, 16, 16), rgb565, {0x00, 0xf8, 0x1f, 0x00, 0, 0, 0, 0},
			{0xffff0000, 0xff0000ff}},
		{"32 with alpha, premultiplied", Z(2, 1, 32, 32), argb,
			{0x00, 0x00, 0x80, 0x80, 0x00, 0x00, 0x00, 0x00}, {0x80ff0000, 0x00000000}},
		{"4, LSB: the low nibble first", Z(2, 1, 4, 4, false, 8), tiny, {0x14, 0, 0, 0},
			{0xffff0000, 0xff0000ff}},
		{"4, MSB: the high nibble first", Z(2, 1, 4, 4, true, 8), tiny, {0x41, 0, 0, 0},
			{0xffff0000, 0xff0000ff}},
	};
	for (const Case& c : cases)
		EXPECT_EQ(Row(Image(c.bytes, c.layout, c.format)), c.pixels) << c.what;
}

TEST(IconPixmap, TheMaskCutsOutWhereItIsZeroOrDoesNotReach)
{
	// Four bytes for each of 4 x 2 pixels. The layout is LSB first, so offset 2 of a pixel is its
	// red byte.
	std::vector<uint8_t> red(4 * 4 * 2, 0);
	for (size_t i = 0; i < red.size(); i += 4)
		red[i + 2] = 0xff;
	PixmapImage image = Image(red, Z(4, 2, 24, 32));
	// Row 0: pixels 0 and 2 kept; the mask is 3 wide and 1 high.
	std::vector<uint8_t> bits = {0x05, 0, 0, 0};
	// 0x05 is binary 101, read from the low bit. Pixel 3 lies past the mask's width and the
	// image's second row past its height; both must come out clear.
	PixmapImage mask = Image(bits, Bitmap(3, 1));
	desktop::Icon icon;
	ASSERT_TRUE(x11::DecodeIconPixmap(image, &mask, 4, &icon));
	// 4 x 2 sits in the middle of 4 x 4: rows 1 and 2.
	std::vector<uint32_t> row1(icon.pixels.begin() + 4, icon.pixels.begin() + 8);
	std::vector<uint32_t> row2(icon.pixels.begin() + 8, icon.pixels.begin() + 12);
	EXPECT_EQ(row1, (std::vector<uint32_t>{0xffff0000, 0, 0xffff0000, 0}));
	EXPECT_EQ(row2, (std::vector<uint32_t>{0, 0, 0, 0}));
}

TEST(IconPixmap, UnsoundImagesAreRefused)
{
	std::vector<uint8_t> bytes(64, 0xff);
	PixmapImage good = Image(bytes, Z(2, 2, 24, 32));
	PixmapImage shortData = Image(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 15),
		Z(2, 2, 24, 32));
	// The temporary vector is gone by now, so the pointer moves to `bytes`, while the length stays
	// 15: one byte short of two rows of 8.
	shortData.data = bytes.data();
	PixmapImage overlapping = Image(bytes, Z(2, 2, 24, 32), {0xff0000, 0xff8000, 0xff, 0, false});
	PixmapImage colourless = Image(bytes, Z(2, 2, 24, 32), {0, 0, 0, 0xff000000, false});
	PixmapImage wideChannel = Image(bytes, Z(2, 2, 24, 32), {0xffffff, 0, 0, 0, false});
	PixmapImage noData = good;
	noData.data = nullptr;
	// A plain copy of `good`: its depth of 24 is what rules it out as a mask.
	PixmapImage deepMask = good;
	struct Case {
		const char* what;
		PixmapImage image;
		const PixmapImage* mask;
		int32_t size;
	} cases[] = {
		{"short data", shortData, nullptr, 32},
		{"channels that overlap", overlapping, nullptr, 32},
		{"no colour channel", colourless, nullptr, 32},
		{"a channel of 24 bits", wideChannel, nullptr, 32},
		{"no data", noData, nullptr, 32},
		{"a mask that is no bitmap", good, &deepMask, 32},
		{"a short mask", good, &shortData, 32},
		{"an icon size of 0", good, nullptr, 0},
	};
	for (const Case& c : cases) {
		desktop::Icon icon;
		EXPECT_FALSE(x11::DecodeIconPixmap(c.image, c.mask, c.size, &icon)) << c.what;
	}
	desktop::Icon icon;
	// The unchanged base image decodes, so the refusals above come from what each case altered.
	// The icon has the size asked for, not that of the 2 x 2 image.
	EXPECT_TRUE(x11::DecodeIconPixmap(good, nullptr, 32, &icon));
	EXPECT_EQ(icon.pixels.size(), 32u * 32u);
}

}  // namespace
