// A picture in memory: B_CMAP8 (one palette index a pixel), B_RGB32 or
// B_RGBA32 (four bytes a pixel, B, G, R, A). Rows are padded to 4 bytes.
#pragma once

#include "GraphicsDefs.h"
#include "Rect.h"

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
	BRect bounds;
	color_space space;
	int32 bytesPerRow;
	uint8* bits;
};
