// BBitmap: pixels in memory, with conversion between the colour spaces.
#include "Bitmap.h"

#include "BitmapCache.h"
#include "Painter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

int32 BytesPerPixel(color_space space)
{
	switch (space) {
		case B_CMAP8: return 1;
		case B_RGB32:
		case B_RGBA32: return 4;
		default: return 0;
	}
}

// One pixel of `space` at `p`, as a straight-alpha colour.
rgb_color ReadPixel(const uint8* p, color_space space)
{
	switch (space) {
		case B_CMAP8: return system_colors()->color_list[p[0]];
		case B_RGB32: return {p[2], p[1], p[0], 255};
		case B_RGBA32: return {p[2], p[1], p[0], p[3]};
		default: return {0, 0, 0, 0};
	}
}

void WritePixel(uint8* p, color_space space, rgb_color c)
{
	switch (space) {
		case B_CMAP8:
			p[0] = index_for_color(c);
			break;
		case B_RGB32:
		case B_RGBA32:
			p[0] = c.blue;
			p[1] = c.green;
			p[2] = c.red;
			p[3] = c.alpha;
			break;
		default:
			break;
	}
}

}  // namespace

BBitmap::BBitmap(BRect bounds, color_space space, bool acceptsViews, bool needsContiguous)
	: bounds(bounds), space(space), bytesPerRow(0), bits(nullptr), cache(nullptr),
	  detail(nullptr)
{
	int32 pixelSize = BytesPerPixel(space);
	if (!bounds.IsValid() || pixelSize == 0)
		return;
	// Past this a size cannot be held in an int32, let alone allocated.
	constexpr double kMaxSide = 1 << 20;
	if (double(bounds.right) - bounds.left >= kMaxSide
		|| double(bounds.bottom) - bounds.top >= kMaxSide)
		return;
	int64 width = int64(bounds.IntegerWidth()) + 1;
	int64 height = int64(bounds.IntegerHeight()) + 1;
	int64 rowBytes = (width * pixelSize + 3) & ~int64(3);
	if (width <= 0 || height <= 0 || rowBytes * height > INT32_MAX)
		return;
	bits = static_cast<uint8*>(std::calloc(size_t(rowBytes * height), 1));
	if (bits == nullptr)
		return;
	bytesPerRow = int32(rowBytes);
	if (space == B_CMAP8)
		std::memset(bits, B_TRANSPARENT_MAGIC_CMAP8, size_t(BitsLength()));
}

BBitmap::~BBitmap()
{
	// Always under the lock: another window's render may free the cache.
	{
		std::lock_guard<std::recursive_mutex> guard(kit::RenderMutex());
		cache.reset();
		detail.reset();
	}
	std::free(bits);
}

status_t BBitmap::InitCheck() const
{
	if (bits != nullptr)
		return B_OK;
	if (bounds.IsValid() && BytesPerPixel(space) != 0)
		return B_NO_MEMORY;
	return B_BAD_VALUE;
}

bool BBitmap::IsValid() const
{
	return bits != nullptr;
}

BRect BBitmap::Bounds() const
{
	return bounds;
}

color_space BBitmap::ColorSpace() const
{
	return space;
}

void* BBitmap::Bits() const
{
	return bits;
}

int32 BBitmap::BitsLength() const
{
	return bits != nullptr ? bytesPerRow * PixelHeight() : 0;
}

int32 BBitmap::BytesPerRow() const
{
	return bytesPerRow;
}

int32 BBitmap::PixelWidth() const
{
	return bits != nullptr ? bounds.IntegerWidth() + 1 : 0;
}

int32 BBitmap::PixelHeight() const
{
	return bits != nullptr ? bounds.IntegerHeight() + 1 : 0;
}

// Same-space data is copied byte for byte. Data in another space is a run of
// pixels, rows `PixelWidth()` pixels long without padding, converted one by
// one into the bitmap's rows from the pixel at byte `offset`.
void BBitmap::SetBits(const void* data, int32 length, int32 offset, color_space dataSpace)
{
	if (bits == nullptr || data == nullptr || length <= 0 || offset < 0
		|| offset >= BitsLength())
		return;
	const uint8* source = static_cast<const uint8*>(data);
	if (dataSpace == space) {
		std::memcpy(bits + offset, source, size_t(std::min(length, BitsLength() - offset)));
		return;
	}
	int32 sourceSize = BytesPerPixel(dataSpace);
	if (sourceSize == 0)
		return;
	int32 targetSize = BytesPerPixel(space);
	int32 width = PixelWidth();
	int32 y = offset / bytesPerRow;
	int32 x = (offset % bytesPerRow) / targetSize;
	for (int32 read = 0; read + sourceSize <= length && y < PixelHeight(); read += sourceSize) {
		if (x >= width) {
			x = 0;
			if (++y >= PixelHeight())
				break;
		}
		WritePixel(bits + y * bytesPerRow + x * targetSize, space,
			ReadPixel(source + read, dataSpace));
		x++;
	}
}
