// What a bitmap is drawn from: its pixels converted to premultiplied ARGB32
// cairo surfaces, kept with the bitmap while its pixels stay as they were.
//
// Bits() hands out a pointer the caller may write through at any time,
// also long after the call, so no counter of calls can tell whether the
// pixels changed. The cache keeps a copy of the bytes it converted and
// compares it with the bitmap's before each use: a few kilobytes compared
// instead of every pixel converted and a surface allocated per draw.
//
// A bitmap no render has drawn for a while gives its cache back: a dock
// keeps the icons of applications long gone, and drawn once they would
// otherwise each keep a copy and a surface for good.
//
// Used only under the render lock (DrawBitmap runs inside a window's
// render); the bitmap's destructor takes that lock to free it.
#pragma once

#include "GraphicsDefs.h"

#include <cairo.h>

#include <list>
#include <memory>
#include <vector>

class BBitmap;

namespace kit {

// A sharper picture of a bitmap for a HiDPI screen: `scale` times as wide
// and high, drawn in the bitmap's place at the bitmap's size while the
// bitmap's bytes stay those the picture was made for.
struct BitmapDetail {
	std::unique_ptr<BBitmap> picture;
	int32 scale = 1;
	std::vector<uint8> basis;
};

class BitmapCache {
public:
	~BitmapCache();
	BitmapCache(const BitmapCache&) = delete;
	BitmapCache& operator=(const BitmapCache&) = delete;

	// The surface to draw `bitmap` from, owned by the bitmap's cache and valid
	// until its next use or the bitmap's end; null for a bitmap without
	// pixels or when cairo cannot allocate. With `opaque` every pixel but a
	// B_CMAP8 transparent one has full alpha.
	static cairo_surface_t* Surface(const BBitmap* bitmap, bool opaque);

	// Gives `bitmap` `picture` as its detail at `scale` (replacing any), made
	// for its bytes as they are now. Ignored unless the picture is valid and
	// exactly `scale` times the bitmap's size.
	static void SetDetail(BBitmap* bitmap, std::unique_ptr<BBitmap> picture, int32 scale);
	// The picture to draw in the bitmap's place at `scale`, or null: none
	// of that scale, or the bitmap's bytes changed since it was made.
	static const BBitmap* Detail(const BBitmap* bitmap, int32 scale);

	// After each window's render: frees the caches of bitmaps that the last
	// kIdleRenders renders, of any window, did not draw.
	static void RenderDone();
	// Whether `bitmap` holds a cache now: for tests.
	static bool Holds(const BBitmap* bitmap);
	static const uint64 kIdleRenders = 128;

private:
	explicit BitmapCache(const BBitmap* owner);
	bool Matches(const BBitmap* bitmap) const;
	void Forget();

	const BBitmap* owner;
	std::vector<uint8> source;          // the bytes the surfaces were made from
	cairo_surface_t* surfaces[2] = {};  // as it is; B_RGBA32 with alpha dropped
	uint64 lastUse = 0;                 // the render count when last drawn
	std::list<BitmapCache*>::iterator place;   // in the list by last use
};

}  // namespace kit
