// What a bitmap is drawn from: its pixels converted to premultiplied ARGB32
// cairo surfaces, kept with the bitmap while its pixels stay as they were.
//
// Bits() hands out a pointer the caller may write through at any time,
// also long after the call, so no counter of calls can tell whether the
// pixels changed. The cache keeps a copy of the bytes it converted and
// compares it with the bitmap's before each use: a few kilobytes compared
// instead of every pixel converted and a surface allocated per draw.
//
// Used only under the render lock (DrawBitmap runs inside a window's
// render); the bitmap's destructor takes that lock to free it.
#pragma once

#include "GraphicsDefs.h"

#include <cairo.h>

#include <vector>

class BBitmap;

namespace kit {

class BitmapCache {
public:
	BitmapCache() = default;
	~BitmapCache();
	BitmapCache(const BitmapCache&) = delete;
	BitmapCache& operator=(const BitmapCache&) = delete;

	// The surface to draw `bitmap` from, owned by the bitmap's cache and valid
	// until its next use or the bitmap's end; null for a bitmap without
	// pixels or when cairo cannot allocate. With `opaque` every pixel but a
	// B_CMAP8 transparent one has full alpha.
	static cairo_surface_t* Surface(const BBitmap* bitmap, bool opaque);

private:
	bool Matches(const BBitmap* bitmap) const;
	void Forget();

	std::vector<uint8> source;          // the bytes the surfaces were made from
	cairo_surface_t* surfaces[2] = {};  // as it is; B_RGBA32 with alpha dropped
};

}  // namespace kit
