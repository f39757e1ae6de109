// Text and bitmap drawing with cairo and pango.
#include "Painter.h"

#include "Bitmap.h"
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

void DrawText(cairo_t* cr, const char* text, size_t length, double x, double top,
	rgb_color colour)
{
	TextEngine& engine = Engine();
	pango_cairo_update_context(cr, engine.context);
	PangoLayout* layout = MakeLayout(SafeText(text, length));
	SetSource(cr, colour);
	cairo_move_to(cr, x, top);
	pango_cairo_show_layout(cr, layout);
	g_object_unref(layout);
}

void SetSource(cairo_t* cr, rgb_color colour)
{
	cairo_set_source_rgba(cr, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0,
		colour.alpha / 255.0);
}

cairo_surface_t* BitmapSurface(const BBitmap* bitmap, bool opaque)
{
	int32 width = bitmap->PixelWidth();
	int32 height = bitmap->PixelHeight();
	if (width <= 0 || height <= 0 || bitmap->Bits() == nullptr)
		return nullptr;
	cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
	if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
		cairo_surface_destroy(surface);
		return nullptr;
	}
	cairo_surface_flush(surface);
	uint8* out = cairo_image_surface_get_data(surface);
	int stride = cairo_image_surface_get_stride(surface);
	const uint8* in = static_cast<const uint8*>(bitmap->Bits());
	int32 inRow = bitmap->BytesPerRow();
	const color_map* palette = system_colors();
	for (int32 y = 0; y < height; y++) {
		uint32* row = reinterpret_cast<uint32*>(out + (size_t)y * stride);
		const uint8* source = in + (size_t)y * inRow;
		for (int32 x = 0; x < width; x++) {
			uint32 a, r, g, b;
			switch (bitmap->ColorSpace()) {
				case B_CMAP8: {
					uint8 index = source[x];
					rgb_color c = palette->color_list[index];
					a = index == B_TRANSPARENT_MAGIC_CMAP8 ? 0 : 255;
					r = c.red; g = c.green; b = c.blue;
					break;
				}
				case B_RGB32:
					b = source[4 * x]; g = source[4 * x + 1]; r = source[4 * x + 2]; a = 255;
					break;
				default:
					b = source[4 * x]; g = source[4 * x + 1]; r = source[4 * x + 2];
					a = opaque ? 255 : source[4 * x + 3];
					break;
			}
			if (opaque && bitmap->ColorSpace() != B_CMAP8)
				a = 255;
			r = r * a / 255; g = g * a / 255; b = b * a / 255;
			row[x] = a << 24 | r << 16 | g << 8 | b;
		}
	}
	cairo_surface_mark_dirty(surface);
	return surface;
}

}  // namespace kit
