// Our windows below the active fullscreen window.
#include "Fullscreen.h"

#include "X11Internal.h"

namespace x11 {

namespace {

// Finds the root's child below which our own windows belong, and restacks them there.
// FullscreenCover tests whether the active window lies over the centre of the main screen, then
// has FrameOf climb to the ancestor directly under the root. StackUnder takes that result, 0
// included. The climb costs one round trip per level, and this bound ends it even if windows are
// reparented meanwhile.
const int kMaxDepth = 16;

// The root's child that holds `window`; 0 when it is gone.
xcb_window_t FrameOf(xcb_connection_t* c, xcb_window_t root, xcb_window_t window)
{
	xcb_window_t current = window;
	for (int depth = 0; depth < kMaxDepth; depth++) {
		xcb_generic_error_t* error = nullptr;
		Reply<xcb_query_tree_reply_t> tree(
			xcb_query_tree_reply(c, xcb_query_tree(c, current), &error));
		free(error);
		if (!tree || tree->root != root)
			return 0;
		if (tree->parent == root)
			return current;
		current = tree->parent;
	}
	return 0;
}

}  // namespace

xcb_window_t FullscreenCover(xcb_connection_t* c, xcb_window_t root, xcb_window_t active,
	BRect mainScreen)
{
	if (active == 0)
		return 0;
	xcb_get_geometry_cookie_t size = xcb_get_geometry(c, active);
	xcb_translate_coordinates_cookie_t place = xcb_translate_coordinates(c, active, root, 0, 0);
	xcb_generic_error_t* error = nullptr;
	Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, size, &error));
	free(error);
	error = nullptr;
	Reply<xcb_translate_coordinates_reply_t> position(
		xcb_translate_coordinates_reply(c, place, &error));
	free(error);
	if (!geometry || !position)
		return 0;
	float centreX = (mainScreen.left + mainScreen.right) / 2;
	float centreY = (mainScreen.top + mainScreen.bottom) / 2;
	// Left and top edges count, right and bottom do not: with a centre of 959.5, a window at x 0
	// and 960 wide covers it, one starting at 960 does not.
	bool covers = position->dst_x <= centreX && position->dst_y <= centreY
		&& position->dst_x + geometry->width > centreX
		&& position->dst_y + geometry->height > centreY;
	return covers ? FrameOf(c, root, active) : 0;
}

void StackUnder(xcb_connection_t* c, xcb_window_t window, xcb_window_t cover)
{
	if (cover == 0) {
		uint32_t above = XCB_STACK_MODE_ABOVE;
		xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
		return;
	}
	// The values must follow the order of the mask bits, sibling before stack mode. X accepts only
	// a real sibling here, hence the frame and not the client window.
	uint32_t values[] = {cover, XCB_STACK_MODE_BELOW};
	xcb_configure_window(c, window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE,
		values);
}

}  // namespace x11
