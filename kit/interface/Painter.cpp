// Text drawing with cairo and pango.
#include "Painter.h"

#include "Desktop.h"

#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>

namespace kit {

namespace {

// Longer texts are cut: nothing the dock shows needs more, and pango's cost
// grows with the length.
const size_t kMaxTextBytes = 2048;

struct TextEngine {
	PangoFontMap* fontMap = nullptr;
	PangoContext* context = nullptr;
	PangoFontDescription* font = nullptr;
	float size = 12.0f;
};

TextEngine& Engine()
{
	static TextEngine engine;
	if (engine.context != nullptr)
		return engine;
	std::string family = "DejaVu Sans";
	desktop::Desktop* current = desktop::Current();
	if (current != nullptr) {
		family = current->FontFamily();
		engine.size = current->FontPixelSize();
	}
	engine.fontMap = pango_cairo_font_map_new();
	engine.context = pango_font_map_create_context(engine.fontMap);
	cairo_font_options_t* options = cairo_font_options_create();
	// Unhinted metrics: a text measures the same wherever it is drawn.
	cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
	cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
	cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
	pango_cairo_context_set_font_options(engine.context, options);
	cairo_font_options_destroy(options);
	engine.font = pango_font_description_new();
	pango_font_description_set_family(engine.font, family.c_str());
	pango_font_description_set_absolute_size(engine.font, engine.size * PANGO_SCALE);
	return engine;
}

std::string SafeText(const char* text, size_t length)
{
	if (text == nullptr)
		return std::string();
	length = std::min(length, kMaxTextBytes);
	gchar* valid = g_utf8_make_valid(text, (gssize)length);
	std::string result(valid);
	g_free(valid);
	return result;
}

PangoLayout* MakeLayout(const std::string& text)
{
	TextEngine& engine = Engine();
	PangoLayout* layout = pango_layout_new(engine.context);
	pango_layout_set_font_description(layout, engine.font);
	pango_layout_set_text(layout, text.data(), (int)text.size());
	return layout;
}

}  // namespace

std::recursive_mutex& RenderMutex()
{
	static std::recursive_mutex mutex;
	return mutex;
}

float TextWidth(const char* text, size_t length)
{
	std::lock_guard<std::recursive_mutex> guard(RenderMutex());
	PangoLayout* layout = MakeLayout(SafeText(text, length));
	PangoRectangle logical;
	pango_layout_get_extents(layout, nullptr, &logical);
	g_object_unref(layout);
	return (float)logical.width / PANGO_SCALE;
}

void TextHeight(font_height* height)
{
	std::lock_guard<std::recursive_mutex> guard(RenderMutex());
	TextEngine& engine = Engine();
	PangoFontMetrics* metrics = pango_context_get_metrics(engine.context, engine.font, nullptr);
	height->ascent = (float)pango_font_metrics_get_ascent(metrics) / PANGO_SCALE;
	height->descent = (float)pango_font_metrics_get_descent(metrics) / PANGO_SCALE;
	height->leading = 0;
	pango_font_metrics_unref(metrics);
}

float TextSize()
{
	std::lock_guard<std::recursive_mutex> guard(RenderMutex());
	return Engine().size;
}

double TextBaseline()
{
	PangoLayout* layout = MakeLayout("Xg");
	double baseline = (double)pango_layout_get_baseline(layout) / PANGO_SCALE;
	g_object_unref(layout);
	return baseline;
}

float DrawText(cairo_t* cr, const char* text, size_t length, double x, double top,
	rgb_color colour, double width, uint32 truncation)
{
	TextEngine& engine = Engine();
	pango_cairo_update_context(cr, engine.context);
	PangoLayout* layout = MakeLayout(SafeText(text, length));
	if (width >= 0 && truncation != B_NO_TRUNCATION) {
		PangoEllipsizeMode mode = truncation == B_TRUNCATE_BEGINNING ? PANGO_ELLIPSIZE_START
			: truncation == B_TRUNCATE_MIDDLE ? PANGO_ELLIPSIZE_MIDDLE : PANGO_ELLIPSIZE_END;
		pango_layout_set_width(layout, (int)(width * PANGO_SCALE));
		pango_layout_set_ellipsize(layout, mode);
	}
	SetSource(cr, colour);
	cairo_move_to(cr, x, top);
	pango_cairo_show_layout(cr, layout);
	PangoRectangle logical;
	pango_layout_get_extents(layout, nullptr, &logical);
	g_object_unref(layout);
	return (float)logical.width / PANGO_SCALE;
}

cairo_t* Painter::Clipped()
{
	if (!clipped) {
		clipped = true;
		cairo_save(cr);
		cairo_translate(cr, origin.x, origin.y);
		cairo_rectangle(cr, 0, 0, width, height);
		cairo_clip(cr);
	}
	return cr;
}

// Under a clip of whole pixels, a fill of the bounds covers each pixel as a
// paint under the view's own clip does, to the bit, and needs no clip made.
// Under a clip with fractional edges cairo blends those edges through a mask
// and the two differ a little, so the view's clip is made and painted.
void Painter::FillBounds(rgb_color colour)
{
	if (!wholeClip) {
		SetSource(Clipped(), colour);
		cairo_paint(cr);
		return;
	}
	SetSource(cr, colour);
	cairo_rectangle(cr, origin.x, origin.y, width, height);
	cairo_fill(cr);
}

void SetSource(cairo_t* cr, rgb_color colour)
{
	cairo_set_source_rgba(cr, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0,
		colour.alpha / 255.0);
}

}  // namespace kit
