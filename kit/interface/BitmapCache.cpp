// Bitmaps as cairo surfaces: the conversion, and the cache a bitmap keeps.
#include "BitmapCache.h"

#include "Bitmap.h"
#include "Painter.h"

#include <array>
#include <cstring>

namespace kit {

namespace {

// Surface() finds or makes a bitmap's cache, stamps it with the render count and moves it to the
// front of the shared list, then converts the pixels again only if they differ from the bytes
// saved last time. Conversion runs row by row through a converter picked by colour space.
// RenderDone() advances the count and drops stale caches from the back of the list. Neither takes
// the render lock itself, so the caller must hold it.
uint32 Premultiplied(uint32 a, uint32 r, uint32 g, uint32 b)
{
	// The division truncates: a channel of 100 at alpha 128 becomes 12800 / 255 = 50.
	return a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | (b * a / 255);
}

// The palette premultiplied, once: it never changes.
const uint32* IndexedColours()
{
	static const auto colours = [] {
		std::array<uint32, 256> built{};
		const color_map* palette = system_colors();
		for (int32 i = 0; i < 256; i++) {
			rgb_color c = palette->color_list[i];
			// Alpha 0 makes the whole premultiplied word 0, whatever colour the palette gives this
			// entry.
			uint32 a = i == B_TRANSPARENT_MAGIC_CMAP8 ? 0 : 255;
			built[i] = Premultiplied(a, c.red, c.green, c.blue);
		}
		return built;
	}();
	return colours.data();
}

void ConvertIndexed(const uint8* in, uint32* out, int32 width)
{
	const uint32* colours = IndexedColours();
	for (int32 x = 0; x < width; x++)
		out[x] = colours[in[x]];
}

void ConvertRgb(const uint8* in, uint32* out, int32 width)
{
	// The bytes lie blue, green, red; the fourth is ignored and alpha is forced to 255.
	for (int32 x = 0; x < width; x++, in += 4)
		out[x] = 0xffu << 24 | uint32(in[2]) << 16 | uint32(in[1]) << 8 | in[0];
}

void ConvertRgba(const uint8* in, uint32* out, int32 width)
{
	for (int32 x = 0; x < width; x++, in += 4)
		out[x] = Premultiplied(in[3], in[2], in[1], in[0]);
}

// A new premultiplied ARGB32 copy of the bitmap, owned by the caller.
cairo_surface_t* ConvertBitmap(const BBitmap* bitmap, bool opaque)
{
	int32 width = bitmap->PixelWidth();
	int32 height = bitmap->PixelHeight();
	if (width <= 0 || height <= 0 || bitmap->Bits() == nullptr)
		return nullptr;
	void (*convert)(const uint8*, uint32*, int32) = nullptr;
	switch (bitmap->ColorSpace()) {
		case B_CMAP8: convert = ConvertIndexed; break;
		case B_RGB32: convert = ConvertRgb; break;
		case B_RGBA32: convert = opaque ? ConvertRgb : ConvertRgba; break;
		default: return nullptr;
	}
	cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
	if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
		cairo_surface_destroy(surface);
		return nullptr;
	}
	// cairo wants a flush before its pixels are written directly and mark_dirty afterwards, or it
	// may draw from stale state.
	cairo_surface_flush(surface);
	uint8* out = cairo_image_surface_get_data(surface);
	int stride = cairo_image_surface_get_stride(surface);
	const uint8* in = static_cast<const uint8*>(bitmap->Bits());
	for (int32 y = 0; y < height; y++) {
		// Source and target rows can be padded differently, so each side steps by its own stride.
		convert(in + size_t(y) * bitmap->BytesPerRow(),
			reinterpret_cast<uint32*>(out + size_t(y) * stride), width);
	}
	cairo_surface_mark_dirty(surface);
	return surface;
}

// Under the render lock: every cache, the most recently drawn first, and
// the number of renders so far.
std::list<BitmapCache*> recent;
uint64 renders = 0;

}  // namespace

BitmapCache::BitmapCache(const BBitmap* owner)
	: owner(owner), lastUse(renders)
{
	// The saved iterator stays valid while other entries come and go, so the destructor can erase
	// this one without a search.
	recent.push_front(this);
	place = recent.begin();
}

BitmapCache::~BitmapCache()
{
	Forget();
	recent.erase(place);
}

void BitmapCache::RenderDone()
{
	renders++;
	// Surface() stamps and moves to the front together, so the back is always the oldest and the
	// loop can stop at the first fresh one. A cache stamped at 10 survives count 138 and goes at
	// 139.
	while (!recent.empty() && renders - recent.back()->lastUse > kIdleRenders)
		recent.back()->owner->cache.reset();   // which takes it off the list
}

bool BitmapCache::Matches(const BBitmap* bitmap) const
{
	// The sizes are compared first, so memcmp cannot read past the shorter buffer.
	return source.size() == size_t(bitmap->BitsLength())
		&& std::memcmp(source.data(), bitmap->Bits(), source.size()) == 0;
}

void BitmapCache::Forget()
{
	// Taken by reference so that the null lands in the array, where Surface() reads it as a need
	// to convert.
	for (cairo_surface_t*& surface : surfaces) {
		if (surface != nullptr)
			cairo_surface_destroy(surface);
		surface = nullptr;
	}
}

void BitmapCache::SetDetail(BBitmap* bitmap, std::unique_ptr<BBitmap> picture, int32 scale)
{
	// The products are taken in 64 bits, so a large bitmap times the scale cannot overflow and
	// match by accident.
	if (bitmap == nullptr || !bitmap->IsValid() || picture == nullptr || !picture->IsValid()
		|| scale < 2 || int64(picture->PixelWidth()) != int64(bitmap->PixelWidth()) * scale
		|| int64(picture->PixelHeight()) != int64(bitmap->PixelHeight()) * scale)
		return;
	auto detail = std::make_unique<BitmapDetail>();
	detail->picture = std::move(picture);
	detail->scale = scale;
	const uint8* bits = static_cast<const uint8*>(bitmap->Bits());
	detail->basis.assign(bits, bits + bitmap->BitsLength());
	std::lock_guard<std::recursive_mutex> guard(RenderMutex());
	bitmap->detail = std::move(detail);
}

const BBitmap* BitmapCache::Detail(const BBitmap* bitmap, int32 scale)
{
	const BitmapDetail* detail = bitmap->detail.get();
	if (detail == nullptr || detail->scale != scale
		|| detail->basis.size() != size_t(bitmap->BitsLength())
		|| std::memcmp(detail->basis.data(), bitmap->Bits(), detail->basis.size()) != 0)
		return nullptr;
	return detail->picture.get();
}

bool BitmapCache::Holds(const BBitmap* bitmap)
{
	std::lock_guard<std::recursive_mutex> guard(RenderMutex());
	return bitmap->cache != nullptr;
}

cairo_surface_t* BitmapCache::Surface(const BBitmap* bitmap, bool opaque)
{
	if (bitmap->Bits() == nullptr)
		return nullptr;
	if (bitmap->cache == nullptr)
		bitmap->cache.reset(new BitmapCache(bitmap));
	BitmapCache& cache = *bitmap->cache;
	cache.lastUse = renders;
	// splice relinks the node without copying it, so place remains valid.
	recent.splice(recent.begin(), recent, cache.place);
	if (!cache.Matches(bitmap)) {
		cache.Forget();
		const uint8* bits = static_cast<const uint8*>(bitmap->Bits());
		cache.source.assign(bits, bits + bitmap->BitsLength());
	}
	// Only a bitmap with alpha of its own looks different drawn opaque.
	bool alphaDropped = opaque && bitmap->ColorSpace() == B_RGBA32;
	// A reference to the slot, so the conversion below is kept; after a failure it stays null and
	// the next call tries again.
	cairo_surface_t*& surface = cache.surfaces[alphaDropped ? 1 : 0];
	if (surface == nullptr)
		surface = ConvertBitmap(bitmap, alphaDropped);
	return surface;
}

}  // namespace kit
