// WM_HINTS icon pixmaps, fetched from the server.
#include "HintsIcon.h"

#include "IconPixmap.h"
#include "X11Internal.h"

#include <cstdlib>

namespace x11 {

namespace {

struct Fetched {
	PixmapImage image;
	Reply<xcb_get_image_reply_t> reply;
};

// The pixel layout of a visual of `depth` on the screen (TrueColor or
// DirectColor); false when the screen has none.
bool FormatOf(const xcb_screen_t* screen, int32 depth, PixelFormat* format)
{
	for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem > 0;
		 xcb_depth_next(&d)) {
		if (d.data->depth != depth)
			continue;
		for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem > 0;
			 xcb_visualtype_next(&v)) {
			if (v.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR
				&& v.data->_class != XCB_VISUAL_CLASS_DIRECT_COLOR)
				continue;
			format->red = v.data->red_mask;
			format->green = v.data->green_mask;
			format->blue = v.data->blue_mask;
			uint32_t depthBits = depth >= 32 ? 0xffffffffu : (1u << depth) - 1;
			// The bits of the depth that are no colour are alpha (an ARGB
			// visual's pixels are premultiplied, as Render's are).
			format->alpha = depthBits & ~(format->red | format->green | format->blue);
			format->premultiplied = format->alpha != 0;
			return true;
		}
	}
	return false;
}

bool LayoutOf(const xcb_setup_t* setup, int32 depth, int32 width, int32 height,
	ImageLayout* layout)
{
	layout->width = width;
	layout->height = height;
	layout->depth = depth;
	layout->msbByteOrder = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
	layout->bitmapUnit = setup->bitmap_format_scanline_unit;
	layout->msbBitOrder = setup->bitmap_format_bit_order == XCB_IMAGE_ORDER_MSB_FIRST;
	if (depth == 1) {
		// Fetched in XY format: the bitmap format's pad.
		layout->scanlinePad = setup->bitmap_format_scanline_pad;
		return true;
	}
	for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0;
		 xcb_format_next(&f)) {
		if (f.data->depth == depth) {
			layout->bitsPerPixel = f.data->bits_per_pixel;
			layout->scanlinePad = f.data->scanline_pad;
			return true;
		}
	}
	return false;
}

// Reads `pixmap` if it is a sound icon image of the client behind `window`.
bool Fetch(xcb_connection_t* c, const xcb_screen_t* screen, xcb_window_t window,
	uint32 pixmap, Fetched* out)
{
	const xcb_setup_t* setup = xcb_get_setup(c);
	uint32 clientBits = ~setup->resource_id_mask;
	if (pixmap == 0 || (pixmap & clientBits) != (window & clientBits))
		return false;
	xcb_get_window_attributes_cookie_t asWindow = xcb_get_window_attributes(c, pixmap);
	xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(c, pixmap);
	xcb_generic_error_t* error = nullptr;
	Reply<xcb_get_window_attributes_reply_t> attributes(
		xcb_get_window_attributes_reply(c, asWindow, &error));
	free(error);
	error = nullptr;
	Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, &error));
	free(error);
	if (attributes || !geometry || geometry->root != screen->root)
		return false;
	int32 depth = geometry->depth;
	ImageLayout layout;
	if (!LayoutOf(setup, depth, geometry->width, geometry->height, &layout)
		|| RowBytes(layout) == 0)
		return false;
	PixelFormat format;
	if (depth != 1 && !FormatOf(screen, depth, &format))
		return false;
	error = nullptr;
	out->reply.reply = xcb_get_image_reply(c,
		xcb_get_image(c, depth == 1 ? XCB_IMAGE_FORMAT_XY_PIXMAP : XCB_IMAGE_FORMAT_Z_PIXMAP,
			pixmap, 0, 0, uint16_t(layout.width), uint16_t(layout.height),
			depth == 1 ? 1u : 0xffffffffu),
		&error);
	free(error);
	if (!out->reply || out->reply->depth != depth)
		return false;
	int length = xcb_get_image_data_length(out->reply.reply);
	out->image.data = xcb_get_image_data(out->reply.reply);
	out->image.length = length > 0 ? size_t(length) : 0;
	out->image.layout = layout;
	out->image.format = format;
	return true;
}

}  // namespace

bool IconFromWmHints(xcb_connection_t* connection, const xcb_screen_t* screen,
	xcb_window_t window, int32 size, desktop::Icon* icon)
{
	Property hints = TakeProperty(connection,
		AskProperty(connection, window, XCB_ATOM_WM_HINTS, 9));
	if (!hints.Is(XCB_ATOM_WM_HINTS, 32))
		return false;
	HintsIcon named = ParseWmHintsIcon(hints.Longs(), hints.Count());
	Fetched image, mask;
	if (!Fetch(connection, screen, window, named.pixmap, &image))
		return false;
	// A mask that is no sound bitmap is left out, not the icon.
	bool masked = Fetch(connection, screen, window, named.mask, &mask)
		&& mask.image.layout.depth == 1;
	return DecodeIconPixmap(image.image, masked ? &mask.image : nullptr, size, icon);
}

}  // namespace x11
