// WM_HINTS and the icon images GetImage hands back: whatever the hints, the
// layout the server announced and the image bytes are, the decoder refuses
// or returns a size x size icon. The first 12 bytes choose the layouts and
// the pixel format; the rest is the hints' longs, then the image's bytes,
// then the mask's.
#include "FuzzCheck.h"
#include "IconPixmap.h"
#include "Properties.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

const int32_t kBits[] = {1, 4, 8, 12, 16, 24, 32, 0};
const int32_t kPads[] = {8, 16, 32, 7};
const x11::PixelFormat kFormats[] = {
	{0xff0000, 0xff00, 0xff, 0, false},
	{0xff0000, 0xff00, 0xff, 0xff000000, true},
	{0xf800, 0x07e0, 0x001f, 0, false},
	{0x4, 0x2, 0x1, 0, false},
	{0xff0000, 0xff8000, 0xff, 0, false},
	{0, 0, 0, 0xff, false},
	{0x80000001, 0x7e, 0x7fffff00, 0, false},
	{0xffffffff, 0, 0, 0, true},
};

x11::ImageLayout Layout(const uint8_t* b)
{
	x11::ImageLayout layout;
	// Sides around the limits, and odd ones.
	layout.width = int32_t(b[0] | ((b[1] & 0x07) << 8)) - 2;
	layout.height = int32_t(b[2] | ((b[1] & 0x38) << 5)) - 2;
	layout.depth = kBits[b[3] & 7];
	layout.bitsPerPixel = kBits[(b[3] >> 3) & 7];
	layout.scanlinePad = kPads[b[4] & 3];
	layout.bitmapUnit = kPads[(b[4] >> 2) & 3];
	layout.msbByteOrder = b[4] & 0x10;
	layout.msbBitOrder = b[4] & 0x20;
	return layout;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 12)
		return 0;
	x11::PixmapImage image, mask;
	image.layout = Layout(data);
	mask.layout = Layout(data + 5);
	image.format = kFormats[data[10] & 7];
	bool masked = data[10] & 8;
	int32_t iconSize = data[11] % 70;
	data += 12;
	size -= 12;

	size_t hintBytes = size < 36 ? size - size % 4 : 36;
	std::vector<uint32_t> hints(hintBytes / 4);
	if (!hints.empty())
		memcpy(hints.data(), data, hintBytes);
	x11::HintsIcon named = x11::ParseWmHintsIcon(hints.data(), hints.size());
	if (named.mask != 0 && named.pixmap == 0)
		fuzzcheck::Fail("a mask without a pixmap", "");
	data += hintBytes;
	size -= hintBytes;

	size_t imageBytes = masked ? size / 2 : size;
	image.data = data;
	image.length = imageBytes;
	mask.data = data + imageBytes;
	mask.length = size - imageBytes;
	size_t rowBytes = x11::RowBytes(image.layout);
	if (rowBytes != 0 && (image.layout.width > x11::kMaxIconSide
		|| image.layout.height > x11::kMaxIconSide || image.layout.width <= 0))
		fuzzcheck::Fail("a layout beyond the limits passed", "");
	desktop::Icon icon;
	if (x11::DecodeIconPixmap(image, masked ? &mask : nullptr, iconSize, &icon)) {
		if (rowBytes == 0 || image.length / rowBytes < size_t(image.layout.height))
			fuzzcheck::Fail("an unsound or short image decoded", "");
		if (icon.width != iconSize || icon.height != iconSize
			|| icon.pixels.size() != size_t(iconSize) * size_t(iconSize))
			fuzzcheck::Fail("an icon of the wrong size", "");
	}
	return 0;
}
