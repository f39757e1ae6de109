// WM_HINTS icons from the images the server hands back.
#include "IconPixmap.h"

#include "Properties.h"

namespace x11 {

namespace {

// Turns raw WM_HINTS words and GetImage bytes into an icon without asking the server anything.
// ParseWmHintsIcon picks out the ids; DecodeIconPixmap then works on images fetched for them. It
// has RowBytes and SoundFormat vet the layouts and masks first, because BitAt, PixelAt and Colour
// check no bounds themselves. Each pixel becomes straight ARGB, is cleared where the mask says so,
// and the whole goes to ScaleIcon.
const uint32_t kIconPixmapHint = 1u << 2;
const uint32_t kIconMaskHint = 1u << 5;

bool Pad(int32_t bits)
{
	return bits == 8 || bits == 16 || bits == 32;
}

// Bit `x` of a bitmap row: the unit it falls in is read in the image byte
// order, and the bit within the unit in the bitmap bit order.
bool BitAt(const uint8_t* row, int32_t x, const ImageLayout& layout)
{
	int32_t unit = layout.bitmapUnit;
	int32_t unitBytes = unit / 8;
	int32_t within = x % unit;
	// With 32-bit units, most significant bit first but least significant byte first, pixel 0 is
	// value bit 31, found as the top bit of byte 3.
	int32_t valueBit = layout.msbBitOrder ? unit - 1 - within : within;
	int32_t byte = layout.msbByteOrder ? unitBytes - 1 - valueBit / 8 : valueBit / 8;
	const uint8_t* start = row + size_t(x / unit) * unitBytes;
	return (start[byte] >> (valueBit % 8)) & 1;
}

// Relies on RowBytes having admitted the bit count: the default branch assembles whole bytes, so
// it serves 16, 24 and 32 only.
uint32_t PixelAt(const uint8_t* row, int32_t x, const ImageLayout& layout)
{
	switch (layout.bitsPerPixel) {
		case 4: {
			uint8_t both = row[x / 2];
			// Two pixels share a byte; the even one is in the high half when the byte order is
			// most significant first, else in the low half.
			bool high = (x % 2 == 0) == layout.msbByteOrder;
			return high ? both >> 4 : both & 0xf;
		}
		case 8:
			return row[x];
		default: {
			int32_t bytes = layout.bitsPerPixel / 8;
			const uint8_t* p = row + size_t(x) * bytes;
			uint32_t value = 0;
			for (int32_t i = 0; i < bytes; i++)
				value |= uint32_t(layout.msbByteOrder ? p[bytes - 1 - i] : p[i]) << (8 * i);
			return value;
		}
	}
}

// A channel's bits scaled to 0..255 (255 for a mask of no bits, as for an
// absent alpha).
uint32_t Channel(uint32_t value, uint32_t mask)
{
	if (mask == 0)
		return 255;
	// Shifting by the mask's lowest set bit makes its largest value the divisor: for mask 0xf800,
	// the value 0x8000 gives 16 * 255 / 31 = 131.
	int shift = __builtin_ctz(mask);
	uint64_t top = uint64_t(mask >> shift);
	return uint32_t(uint64_t((value & mask) >> shift) * 255 / top);
}

uint32_t Colour(uint32_t value, const PixelFormat& format)
{
	uint32_t a = format.alpha != 0 ? Channel(value, format.alpha) : 255;
	uint32_t r = format.red != 0 ? Channel(value, format.red) : 0;
	uint32_t g = format.green != 0 ? Channel(value, format.green) : 0;
	uint32_t b = format.blue != 0 ? Channel(value, format.blue) : 0;
	if (format.premultiplied) {
		// Undoes premultiplication: alpha 128 with channel 64 gives 127. Alpha 0 would divide by
		// zero, and a channel above its alpha would pass 255 and spill into the neighbouring byte.
		auto straight = [a](uint32_t c) { return a == 0 ? 0 : c >= a ? 255 : c * 255 / a; };
		r = straight(r);
		g = straight(g);
		b = straight(b);
	}
	return (a << 24) | (r << 16) | (g << 8) | b;
}

bool SoundFormat(const PixelFormat& format)
{
	// Channels may not overlap; a channel of more than 16 bits is no colour.
	uint32_t masks[] = {format.red, format.green, format.blue, format.alpha};
	uint32_t seen = 0;
	for (uint32_t mask : masks) {
		if ((seen & mask) != 0 || __builtin_popcount(mask) > 16)
			return false;
		seen |= mask;
	}
	return (format.red | format.green | format.blue) != 0;
}

}  // namespace

HintsIcon ParseWmHintsIcon(const uint32_t* longs, size_t count)
{
	HintsIcon hints;
	// The pixmap id is the fourth word, so shorter hints name nothing; the mask id is the eighth
	// and is read only when that many words came.
	if (longs == nullptr || count < 4)
		return hints;
	if (longs[0] & kIconPixmapHint)
		hints.pixmap = longs[3];
	if (count >= 8 && (longs[0] & kIconMaskHint) && hints.pixmap != 0)
		hints.mask = longs[7];
	return hints;
}

size_t RowBytes(const ImageLayout& layout)
{
	if (layout.width <= 0 || layout.height <= 0 || layout.width > kMaxIconSide
		|| layout.height > kMaxIconSide || !Pad(layout.scanlinePad) || layout.depth <= 0
		|| layout.depth > 32)
		return 0;
	size_t bits;
	if (layout.depth == 1) {
		// BitAt reads whole units, so the unit may not exceed the pad; otherwise the last unit of
		// a row could reach past its end.
		if (!Pad(layout.bitmapUnit) || layout.bitmapUnit > layout.scanlinePad)
			return 0;
		bits = size_t(layout.width);
	} else {
		int32_t bpp = layout.bitsPerPixel;
		if ((bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) || layout.depth > bpp)
			return 0;
		bits = size_t(layout.width) * size_t(bpp);
	}
	size_t pad = size_t(layout.scanlinePad);
	// Rounds up to whole pads: 3 pixels of 24 bits are 72 bits, which a 32-bit pad makes 96, or 12
	// bytes.
	return (bits + pad - 1) / pad * pad / 8;
}

bool DecodeIconPixmap(const PixmapImage& image, const PixmapImage* mask, int32_t size,
	desktop::Icon* icon)
{
	const ImageLayout& layout = image.layout;
	size_t rowBytes = RowBytes(layout);
	// Dividing the length, not multiplying the row size, counts the complete rows present and
	// cannot overflow.
	if (rowBytes == 0 || image.data == nullptr || image.length / rowBytes < size_t(layout.height)
		|| size <= 0 || size > kMaxIconSide || icon == nullptr)
		return false;
	if (layout.depth != 1 && !SoundFormat(image.format))
		return false;
	size_t maskRowBytes = 0;
	// A mask that is passed but fails these checks fails the whole icon; callers wanting the icon
	// regardless must pass null.
	if (mask != nullptr) {
		maskRowBytes = RowBytes(mask->layout);
		if (mask->layout.depth != 1 || maskRowBytes == 0 || mask->data == nullptr
			|| mask->length / maskRowBytes < size_t(mask->layout.height))
			return false;
	}
	std::vector<uint32_t> pixels(size_t(layout.width) * layout.height);
	for (int32_t y = 0; y < layout.height; y++) {
		const uint8_t* row = image.data + size_t(y) * rowBytes;
		const uint8_t* maskRow = mask != nullptr && y < mask->layout.height
			? mask->data + size_t(y) * maskRowBytes : nullptr;
		for (int32_t x = 0; x < layout.width; x++) {
			uint32_t colour = layout.depth == 1
				? (BitAt(row, x, layout) ? 0xff000000 : 0xffffffff)
				: Colour(PixelAt(row, x, layout), image.format);
			// The order matters: BitAt runs only once the row and column are known to lie inside
			// the mask, which may be smaller than the image.
			if (mask != nullptr
				&& (maskRow == nullptr || x >= mask->layout.width || !BitAt(maskRow, x, mask->layout)))
				colour = 0;
			pixels[size_t(y) * layout.width + x] = colour;
		}
	}
	*icon = ScaleIcon(pixels.data(), layout.width, layout.height, size);
	return true;
}

}  // namespace x11
