// Decoding of the icons classic X applications set: the pixmap and mask that
// WM_HINTS names, as the server's GetImage hands them back.
//
// Everything here is pure, like Properties.h: the bytes of the hints and of
// the images, and the layout the server announced, go in; a sound icon or a
// refusal comes out, whatever those bytes and numbers are.
#pragma once

#include "Desktop.h"
#include "Properties.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace x11 {

// WM_HINTS' icon pixmap and mask (0 for each that the flags do not name).
struct HintsIcon {
	uint32_t pixmap = 0, mask = 0;
};
HintsIcon ParseWmHintsIcon(const uint32_t* longs, size_t count);

// How the server lays out one image, from its connection set-up.
struct ImageLayout {
	int32_t width = 0, height = 0;
	int32_t depth = 0;          // 1: a bitmap (XY format); else Z format
	int32_t bitsPerPixel = 0;   // Z format: 4, 8, 16, 24 or 32
	int32_t scanlinePad = 0;    // bits: 8, 16 or 32
	bool msbByteOrder = false;  // the image byte order
	int32_t bitmapUnit = 0;     // a bitmap's scanline unit: 8, 16 or 32 bits
	bool msbBitOrder = false;   // a bitmap's bit order
};

// What the colour bits of a pixel are (from the visual of its depth).
struct PixelFormat {
	uint32_t red = 0, green = 0, blue = 0, alpha = 0;   // masks; alpha 0: opaque
	bool premultiplied = false;                         // alpha visuals are
};

// One image as GetImage returned it.
struct PixmapImage {
	const uint8_t* data = nullptr;
	size_t length = 0;
	ImageLayout layout;
	PixelFormat format;    // unused for a bitmap
};

// Bytes in one row of the image; 0 for a layout that is no sound one (sides
// of 0 or beyond kMaxIconSide, depths, bit counts or pads X does not use).
size_t RowBytes(const ImageLayout& layout);

// The icon: the image in straight alpha (a bitmap is black on white, as
// managers draw it), transparent where the mask (null: none; a bitmap of any
// size) has 0 or does not reach, scaled to size x size. False when either
// image is not sound or its data is short.
bool DecodeIconPixmap(const PixmapImage& image, const PixmapImage* mask, int32_t size,
	desktop::Icon* icon);

}  // namespace x11
