// Pointer input over our surfaces and the strip, in screen pixels, turned
// into deliveries for the windows' sinks, and the arrow we show over them.
// The loop thread's.
#include "Surface.h"

#include "Display.h"
#include "PointerRouter.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace wayland {

namespace {

// Linux input codes: BTN_LEFT, BTN_RIGHT, BTN_MIDDLE.
const desktop::ButtonCodes kButtons = {0x110, 0x111, 0x112};

// The data pointer of the pointer listener is the host itself, given in SeatPointer; the surfaces'
// own listeners get a Surface instead.
SurfaceHost* Of(void* data)
{
	return static_cast<SurfaceHost*>(data);
}

void PointerEnter(void* data, wl_pointer*, uint32 serial, wl_surface* surface, wl_fixed_t x,
	wl_fixed_t y)
{
	Of(data)->PointerEntered(serial, wl_fixed_to_double(x), wl_fixed_to_double(y), surface);
}

void PointerLeave(void* data, wl_pointer*, uint32, wl_surface*)
{
	Of(data)->PointerLeft();
}

// Motion names no surface, so null is passed and PointerAt keeps the focus that the last enter
// set.
void PointerMotion(void* data, wl_pointer*, uint32, wl_fixed_t x, wl_fixed_t y)
{
	Of(data)->PointerAt(wl_fixed_to_double(x), wl_fixed_to_double(y), nullptr);
}

void PointerButton(void* data, wl_pointer*, uint32, uint32, uint32 button, uint32 state)
{
	Of(data)->PointerButton(button, state == WL_POINTER_BUTTON_STATE_PRESSED);
}

// Scrolling is ignored, but the handlers must exist: libwayland aborts on an event whose listener
// entry is null.
void PointerAxis(void*, wl_pointer*, uint32, uint32, wl_fixed_t) {}
void PointerFrame(void*, wl_pointer*) {}
void PointerAxisSource(void*, wl_pointer*, uint32) {}
void PointerAxisStop(void*, wl_pointer*, uint32, uint32) {}
void PointerAxisDiscrete(void*, wl_pointer*, uint32, int32) {}
void PointerAxisValue120(void*, wl_pointer*, uint32, int32) {}

// Filled by position, so the handlers must stay in the order in which the protocol declares the
// events.
const wl_pointer_listener kPointerListener = {PointerEnter, PointerLeave, PointerMotion,
	PointerButton, PointerAxis, PointerFrame, PointerAxisSource, PointerAxisStop,
	PointerAxisDiscrete, PointerAxisValue120};

}  // namespace

// Repeated calls with the same `has` change nothing.
void SurfaceHost::SeatPointer(wl_seat* seat, bool has)
{
	display.Loop().AssertOnLoop("SurfaceHost::SeatPointer");
	if (has && pointer == nullptr) {
		pointer = wl_seat_get_pointer(seat);
		wl_pointer_add_listener(pointer, &kPointerListener, this);
	} else if (!has && pointer != nullptr) {
		ReleasePointer();
		// A released pointer sends no leave event, so the focused window is told here, and the
		// focus and buttons are cleared.
		PointerLeft();
	}
}

void SurfaceHost::ReleasePointer()
{
	if (pointer == nullptr)
		return;
	// Destroying alone leaves the compositor's object behind (and its events coming).
	if (wl_pointer_get_version(pointer) >= WL_POINTER_RELEASE_SINCE_VERSION)
		wl_pointer_release(pointer);
	else
		wl_pointer_destroy(pointer);
	// Null lets SeatPointer get a new pointer later, and makes SetArrow do nothing until then.
	pointer = nullptr;
}

void SurfaceHost::PointerEntered(uint32 serial, double sx, double sy, wl_surface* entered)
{
	display.Loop().AssertOnLoop("SurfaceHost::PointerEntered");
	// The pointer keeps the image the last surface set unless we set ours.
	if (OfSurface(entered) != nullptr || (strip != nullptr && entered == strip->surface))
		SetArrow(serial);
	PointerAt(sx, sy, entered);
}

void SurfaceHost::LoadArrow()
{
	// Set before anything can fail, so a missing theme is looked for and reported once, not at
	// each enter.
	arrowTried = true;
	const char* sizeText = getenv("XCURSOR_SIZE");
	int size = sizeText != nullptr ? atoi(sizeText) : 0;
	// Unset or non-numeric text gives 0, which falls back to 24 as do negative sizes and those
	// above 512.
	if (size <= 0 || size > 512)
		size = 24;
	const char* theme = getenv("XCURSOR_THEME");
	// Loaded in buffer pixels: size 24 at scale 2 asks for 48-pixel images. A null name means the
	// default theme.
	cursorTheme = wl_cursor_theme_load(theme != nullptr && theme[0] != '\0' ? theme : nullptr,
		size * display.Scale(), display.Shm());
	wl_cursor* cursor = nullptr;
	if (cursorTheme != nullptr) {
		cursor = wl_cursor_theme_get_cursor(cursorTheme, "default");
		if (cursor == nullptr)
			cursor = wl_cursor_theme_get_cursor(cursorTheme, "left_ptr");
	}
	if (cursor == nullptr || cursor->image_count == 0
		|| wl_cursor_image_get_buffer(cursor->images[0]) == nullptr) {
		fprintf(stderr, "%s: no pointer image found in the cursor theme %s; the pointer keeps "
			"the image it had\n", program_invocation_short_name,
			theme != nullptr && theme[0] != '\0' ? theme : "(default)");
		return;
	}
	// The image belongs to cursorTheme, so it is valid only while that theme is loaded and is not
	// freed by itself.
	arrow = cursor->images[0];
	cursorSurface = wl_compositor_create_surface(display.Compositor());
}

void SurfaceHost::SetArrow(uint32 serial)
{
	if (!arrowTried)
		LoadArrow();
	if (arrow == nullptr || cursorSurface == nullptr || pointer == nullptr)
		return;
	int32 scale = display.Scale();
	wl_surface_attach(cursorSurface, wl_cursor_image_get_buffer(arrow), 0, 0);
	if (scale > 1)
		wl_surface_set_buffer_scale(cursorSurface, scale);
	// Damage is in surface units but the image size is in buffer pixels, so at scale 2 this covers
	// more than the whole image, never less.
	wl_surface_damage(cursorSurface, 0, 0, int32(arrow->width), int32(arrow->height));
	wl_surface_commit(cursorSurface);
	// The hotspot is in surface units too: 8 buffer pixels at scale 2 become 4. The serial must be
	// that of the enter event, or the compositor ignores the request.
	wl_pointer_set_cursor(pointer, serial, cursorSurface, int32(arrow->hotspot_x) / scale,
		int32(arrow->hotspot_y) / scale);
}

SurfaceHost::Surface* SurfaceHost::OfSurface(wl_surface* surface)
{
	// A window not shown has a null surface in its record, so without this check null would match
	// it.
	if (surface == nullptr)
		return nullptr;
	for (auto& [handle, s] : surfaces)
		if (s->surface == surface)
			return s.get();
	return nullptr;
}

// The pointer in screen pixels, from a position on one of our surfaces.
void SurfaceHost::PointerAt(double sx, double sy, wl_surface* entered)
{
	display.Loop().AssertOnLoop("SurfaceHost::PointerAt");
	if (entered != nullptr) {
		Surface* s = OfSurface(entered);
		// Handles start at 1, so 0 finds no window. On the strip the focus is 0 as well, and only
		// watchers hear of moves.
		pointerFocus = s != nullptr ? s->handle : 0;
		pointerOnStrip = strip != nullptr && entered == strip->surface;
		if (s == nullptr && !pointerOnStrip)
			return;   // a surface of ours that has gone since
	}
	double originX = 0, originY = 0;
	auto focus = surfaces.find(pointerFocus);
	if (pointerOnStrip) {
		PixelRect main = display.Main().frame;
		originX = main.x;
		// The strip is the output's last row: with y 0 and height 1080 it lies at 1079.
		originY = main.y + main.height - 1;
	} else if (focus != surfaces.end()) {
		// Positions are relative to the surface as last committed, so the origin is its visible
		// part, not the geometry the kit may have asked for since.
		originX = focus->second->shown.shown.x;
		originY = focus->second->shown.shown.y;
	} else {
		return;
	}
	// Floor, not a cast, which would round towards zero: -0.5 must give pixel -1, not 0.
	pointerAt = BPoint(float(std::floor(originX + sx)), float(std::floor(originY + sy)));
	PointerMoved();
}

// Only queues deliveries, first for the window under the pointer, then for the watching ones; the
// sinks are called later, from what TakeDeliveries hands out.
void SurfaceHost::PointerMoved()
{
	auto found = surfaces.find(pointerFocus);
	Surface* focus = found != surfaces.end() ? found->second.get() : nullptr;
	desktop::PointerRouter router(&deliveries);
	if (focus != nullptr)
		router.Moved(focus->handle, &focus->pointer, pointerAt, focus->Over(pointerAt), buttons);
	router.TellWatchers(surfaces, pointerAt, buttons,
		[&](const Surface& s) { return &s == focus || s.Over(pointerAt); });
}

void SurfaceHost::PointerLeft()
{
	display.Loop().AssertOnLoop("SurfaceHost::PointerLeft");
	auto found = surfaces.find(pointerFocus);
	if (found != surfaces.end()) {
		// Wayland's leave carries no position.
		Surface* focus = found->second.get();
		// The point told is made up: one just outside the kit's frame, worked out from the last
		// position known to be inside it.
		const PixelRect& g = focus->geometry;
		desktop::PointerRouter(&deliveries).Left(focus->handle, &focus->pointer,
			desktop::FirstPointOutside(focus->pointer.lastInside, g.x, g.y, g.width, g.height),
			buttons);
	}
	// Cleared after the router has used them. Buttons go too, since a release over someone else's
	// surface is not reported to us and would leave its bit set.
	pointerFocus = 0;
	pointerOnStrip = false;
	buttons = 0;
}

void SurfaceHost::PointerButton(uint32 button, bool down)
{
	display.Loop().AssertOnLoop("SurfaceHost::PointerButton");
	uint32 bit = desktop::ButtonBit(button, kButtons);
	if (bit == 0)
		return;   // extra buttons are no clicks
	// Updated before the focus check, so a button pressed on the strip still shows in the moves
	// watchers get. With two held, releasing one leaves the other's bit.
	buttons = down ? (buttons | bit) : (buttons & ~bit);
	auto found = surfaces.find(pointerFocus);
	if (found == surfaces.end())
		return;
	Surface* focus = found->second.get();
	// A button event has no position, so the last one from PointerAt is used; the mask already
	// includes this change.
	desktop::PointerRouter(&deliveries).Button(focus->handle, down, pointerAt,
		focus->Over(pointerAt), buttons);
}

}  // namespace wayland
