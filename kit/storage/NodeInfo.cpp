// BNodeInfo: a node's icon, as the desktop shows it.
#include "NodeInfo.h"

#include "Bitmap.h"
#include "Desktop.h"
#include "interface/BitmapCache.h"
#include "interface/PixelScale.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// The desktop's icon scaled (nearest neighbour) to size x size, straight ARGB.
bool ScaledIcon(const desktop::Icon& icon, int32 size, std::vector<uint32>* out)
{
	// The loops below index the source by its sides without further checks, so the pixel count
	// must match them exactly. On failure `out` is left untouched.
	if (icon.width <= 0 || icon.height <= 0
		|| icon.pixels.size() != size_t(icon.width) * size_t(icon.height))
		return false;
	out->resize(size_t(size) * size_t(size));
	for (int32 y = 0; y < size; y++) {
		// Rounding down keeps sy inside the source: scaling 48 rows to 32, y = 31 reads row 31 *
		// 48 / 32 = 46. The product is taken in 64 bits so that it can't overflow.
		int32 sy = int32(int64(y) * icon.height / size);
		for (int32 x = 0; x < size; x++) {
			int32 sx = int32(int64(x) * icon.width / size);
			(*out)[size_t(y) * size + x] = icon.pixels[size_t(sy) * icon.width + sx];
		}
	}
	return true;
}

void WriteIcon(const std::vector<uint32>& pixels, int32 size, BBitmap* bitmap)
{
	uint8* bits = static_cast<uint8*>(bitmap->Bits());
	int32 bytesPerRow = bitmap->BytesPerRow();
	bool indexed = bitmap->ColorSpace() == B_CMAP8;
	for (int32 y = 0; y < size; y++) {
		uint8* row = bits + y * bytesPerRow;
		for (int32 x = 0; x < size; x++) {
			uint32 p = pixels[size_t(y) * size + x];
			// Alpha is the top byte and blue the lowest: 0xFF102030 gives red 0x10, green 0x20,
			// blue 0x30, alpha 0xFF.
			rgb_color c = {uint8(p >> 16), uint8(p >> 8), uint8(p), uint8(p >> 24)};
			if (indexed) {
				row[x] = index_for_color(c);
			} else {
				uint8* q = row + x * 4;
				q[0] = c.blue;
				q[1] = c.green;
				q[2] = c.red;
				q[3] = c.alpha;
			}
		}
	}
}

}  // namespace

BNodeInfo::BNodeInfo()
	: node(nullptr)
{
}

BNodeInfo::BNodeInfo(BNode* node)
	: node(nullptr)
{
	SetTo(node);
}

BNodeInfo::~BNodeInfo() = default;

status_t BNodeInfo::SetTo(BNode* newNode)
{
	// The node is borrowed and must outlive its use here. A null or uninitialised one also drops
	// the node set before.
	node = newNode != nullptr && newNode->InitCheck() == B_OK ? newNode : nullptr;
	return node != nullptr ? B_OK : B_BAD_VALUE;
}

status_t BNodeInfo::InitCheck() const
{
	return node != nullptr ? B_OK : B_NO_INIT;
}

status_t BNodeInfo::GetTrackerIcon(BBitmap* icon, icon_size which) const
{
	int32 size = int32(which);
	// WriteIcon trusts `size` for both sides, so the bitmap must match it exactly.
	if (node == nullptr || node->Ref() == nullptr || icon == nullptr || !icon->IsValid()
		|| icon->PixelWidth() != size || icon->PixelHeight() != size)
		return B_BAD_VALUE;
	color_space space = icon->ColorSpace();
	if (space != B_CMAP8 && space != B_RGB32 && space != B_RGBA32)
		return B_BAD_VALUE;

	desktop::Desktop* current = desktop::Current();
	desktop::Icon found;
	std::vector<uint32> pixels;
	if (current == nullptr || !current->AppIcon(*node->Ref(), &found)
		|| !ScaledIcon(found, size, &pixels))
		return B_ENTRY_NOT_FOUND;
	// The icon is complete from here on: failing to make the detail picture below doesn't change
	// the result.
	WriteIcon(pixels, size, icon);
	// On a HiDPI screen the icon also keeps what the desktop had beyond
	// `size`, to be drawn sharp at its logical size.
	int32 scale = kit::DesktopScale(current);
	// With size 32 and scale 2 this is 64. A 48-pixel source still qualifies, being larger than
	// 32, and is stretched to 64.
	int32 detailSize = size * scale;
	std::vector<uint32> detailed;
	if (scale > 1 && std::max(found.width, found.height) > size
		&& ScaledIcon(found, detailSize, &detailed)) {
		auto picture = std::make_unique<BBitmap>(BRect(0, 0, detailSize - 1, detailSize - 1),
			space);
		if (picture->IsValid()) {
			WriteIcon(detailed, detailSize, picture.get());
			kit::BitmapCache::SetDetail(icon, std::move(picture), scale);
		}
	}
	return B_OK;
}
