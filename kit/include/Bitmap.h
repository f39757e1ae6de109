// A picture in memory: B_CMAP8 (one palette index a pixel), B_RGB32 or
// B_RGBA32 (four bytes a pixel, B, G, R, A). Rows are padded to 4 bytes.
//
// Drawing keeps what it made of the pixels with the bitmap and checks them
// at every draw, so a change made through Bits() (at any time) or SetBits
// shows at the next draw. A window reads the pixels while it draws, under
// its lock: change a bitmap that a window shows under that window's lock.
//
// On a HiDPI screen the kit may give a bitmap a sharper picture of itself
// (an application's icon at the screen's size), drawn in its place while its
// pixels stay as they were given.
#pragma once

#include "GraphicsDefs.h"
#include "Rect.h"

#include <memory>

namespace kit { class BitmapCache; struct BitmapDetail; }

class BBitmap {
public:
	BBitmap(BRect bounds, color_space space, bool acceptsViews = false,
		bool needsContiguous = false);
	~BBitmap();
	BBitmap(const BBitmap&) = delete;
	BBitmap& operator=(const BBitmap&) = delete;

	status_t InitCheck() const;
	bool IsValid() const;
	BRect Bounds() const;
	color_space ColorSpace() const;
	void* Bits() const;
	int32 BitsLength() const;
	int32 BytesPerRow() const;
	int32 PixelWidth() const;
	int32 PixelHeight() const;

	// Copies `length` bytes of `data`, given in `space`, from byte `offset` of
	// the bitmap; converts B_RGBA32 data into a B_CMAP8 bitmap.
	void SetBits(const void* data, int32 length, int32 offset, color_space space);

private:
	friend class kit::BitmapCache;

	BRect bounds;
	color_space space;
	int32 bytesPerRow;
	uint8* bits;
	mutable std::unique_ptr<kit::BitmapCache> cache;   // made by the first draw
	std::unique_ptr<kit::BitmapDetail> detail;         // kit::BitmapCache::SetDetail
};
