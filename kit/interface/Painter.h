// Drawing helpers shared by windows and views: the render lock and text
// through pango. Every function here expects the render lock to be held,
// except TextWidth and TextHeight, which take it.
#pragma once

#include "GraphicsDefs.h"
#include "Font.h"
#include "Point.h"

#include <cairo.h>

#include <mutex>
#include <string>

namespace kit {

// cairo and pango are used from several window threads; one lock keeps
// their shared caches and the shared font context consistent.
std::recursive_mutex& RenderMutex();

// A view's drawing context during its Draw. The view's origin and clip are
// set up on the first drawing call: most views in a dock draw nothing but
// their background, and a cairo clip costs a saved state, a path and a
// copied clip. Whatever the view set is undone when the painter goes.
class Painter {
public:
	// `wholeClip`: the parent's clip has only whole-pixel edges, or there is
	// none. `scale`: screen pixels per kit pixel of the frame drawn into.
	Painter(cairo_t* cr, BPoint origin, double width, double height, bool wholeClip,
		int32 scale = 1)
		: cr(cr), origin(origin), width(width), height(height), wholeClip(wholeClip),
		  scale(scale) {}
	~Painter() { if (clipped) cairo_restore(cr); }
	Painter(const Painter&) = delete;
	Painter& operator=(const Painter&) = delete;

	// The context in the view's coordinates, clipped to its bounds.
	cairo_t* Clipped();
	// Fills the view's bounds with `colour`, before anything else is drawn.
	void FillBounds(rgb_color colour);
	int32 Scale() const { return scale; }

private:
	cairo_t* cr;
	BPoint origin;                 // in the parent's coordinates
	double width, height;
	bool wholeClip;
	int32 scale;
	bool clipped = false;
};

// Text is plain text, never markup; invalid UTF-8 is repaired and very long
// texts are cut, identically for measuring and drawing.
float TextWidth(const char* text, size_t length);
void TextHeight(font_height* height);
float TextSize();
// Draws with the layout's top-left at (x, top). A `width` of 0 or more cuts
// the text there with pango's ellipsis, where `truncation` says (Font.h);
// returns the width drawn.
float DrawText(cairo_t* cr, const char* text, size_t length, double x, double top,
	rgb_color colour, double width = -1, uint32 truncation = B_NO_TRUNCATION);
double TextBaseline();   // from the layout's top

void SetSource(cairo_t* cr, rgb_color colour);

}  // namespace kit
