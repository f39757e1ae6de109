// Drawing helpers shared by windows and views: the render lock, text through
// pango, bitmaps as cairo surfaces. Every function here expects the render
// lock to be held, except TextWidth and TextHeight, which take it.
#pragma once

#include "GraphicsDefs.h"
#include "Font.h"

#include <cairo.h>

#include <mutex>
#include <string>

class BBitmap;

namespace kit {

// cairo and pango are used from several window threads; one lock keeps
// their shared caches and the shared font context consistent.
std::recursive_mutex& RenderMutex();

struct Painter {
	cairo_t* cr;
};

// Text is plain text, never markup; invalid UTF-8 is repaired and very long
// texts are cut, identically for measuring and drawing.
float TextWidth(const char* text, size_t length);
void TextHeight(font_height* height);
float TextSize();
// Draws with the layout's top-left at (x, top).
void DrawText(cairo_t* cr, const char* text, size_t length, double x, double top,
	rgb_color colour);
double TextBaseline();   // from the layout's top

// A premultiplied ARGB32 copy of the bitmap, owned by the caller; with
// `opaque` every pixel but a B_CMAP8 transparent one gets full alpha.
cairo_surface_t* BitmapSurface(const BBitmap* bitmap, bool opaque);

void SetSource(cairo_t* cr, rgb_color colour);

}  // namespace kit
