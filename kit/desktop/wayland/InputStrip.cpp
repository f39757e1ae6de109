// The input-only strip along the main output's bottom row: Wayland tells a
// client of the pointer only over its own surfaces, so while some window
// watches the pointer this transparent row reports every movement on it.
// Its input region leaves out our own shown windows, whose own surfaces
// take the pointer there. The loop thread's.
#include "Surface.h"

#include "Display.h"

#include <algorithm>
#include <cstring>

namespace wayland {

namespace {

const char* kSensorNamespace = "corvane-dock-sensor";
// Wider than any output: a compositor's junk.
const uint32 kMaxStripWidth = 16384;

SurfaceHost* Of(void* data)
{
	return static_cast<SurfaceHost*>(data);
}

// The configure is acknowledged before StripConfigured can commit a buffer, the order layer-shell
// demands. The height is ignored, as the buffer is one row high whatever is offered.
void StripConfigure(void* data, zwlr_layer_surface_v1* layer, uint32 serial, uint32 width,
	uint32)
{
	zwlr_layer_surface_v1_ack_configure(layer, serial);
	Of(data)->StripConfigured(layer, width);
}

void StripClosed(void* data, zwlr_layer_surface_v1* layer)
{
	Of(data)->StripClosed(layer);
}

const zwlr_layer_surface_v1_listener kStripListener = {StripConfigure, StripClosed};

}  // namespace

// Gives the strip its pixels at the configured width, then leaves the commit to ReconcileStrip. A
// configure for a layer already replaced is ignored.
void SurfaceHost::StripConfigured(zwlr_layer_surface_v1* layer, uint32 width)
{
	display.Loop().AssertOnLoop("SurfaceHost::StripConfigured");
	if (strip == nullptr || layer != strip->layer)
		return;
	// A width of 0 or one above the cap falls back to the main output's: on a 1920 wide output
	// both 0 and 20000 give 1920. It is at least 1.
	int32 w = width > 0 && width <= kMaxStripWidth ? int32(width)
												  : std::max(1, display.Main().frame.width);
	if (strip->buffer.buffer == nullptr || strip->buffer.width != w) {
		FreeBuffer(&strip->buffer);
		if (!MakeBuffer(display.Shm(), w, 1, &strip->buffer))
			return;
	}
	strip->width = w;
	// Transparent: the strip only listens.
	memset(strip->buffer.pixels, 0, strip->buffer.bytes);
	wl_surface_attach(strip->surface, strip->buffer.buffer, 0, 0);
	wl_surface_damage_buffer(strip->surface, 0, 0, w, 1);
	// Real holes have a positive width, so this one matches no computed list, not even an empty
	// one. ReconcileStrip therefore cannot return early as unchanged, and its commit also shows
	// the buffer attached above.
	strip->holes.assign(1, PixelRect{-1, -1, -1, -1});   // forces the region below
	ReconcileStrip();
}

// Dropping and reconciling makes a fresh strip at once if a window still watches and the output is
// there.
void SurfaceHost::StripClosed(zwlr_layer_surface_v1* layer)
{
	if (strip == nullptr || layer != strip->layer)
		return;
	DropStrip();
	ReconcileStrip();
}

// Does nothing harmful when there is no strip. The layer role is destroyed before the surface it
// belongs to.
void SurfaceHost::DropStrip()
{
	if (strip != nullptr) {
		if (strip->layer != nullptr)
			zwlr_layer_surface_v1_destroy(strip->layer);
		if (strip->surface != nullptr)
			wl_surface_destroy(strip->surface);
		FreeBuffer(&strip->buffer);
		strip.reset();
	}
	// The focus is reset only if the pointer was on the strip, so a focus on a window is kept.
	if (pointerOnStrip) {
		pointerOnStrip = false;
		pointerFocus = 0;
	}
}

// Brings the strip in line with the windows and the main output, and may be called after any
// change: it drops a strip nobody needs, creates a missing one, or updates the input region of a
// configured one.
void SurfaceHost::ReconcileStrip()
{
	display.Loop().AssertOnLoop("SurfaceHost::ReconcileStrip");
	bool watched = false;
	for (auto& [handle, s] : surfaces)
		watched = watched || s->pointer.watching;
	MainOutput main = display.Main();
	if (!watched || main.output == nullptr || display.LayerShell() == nullptr) {
		DropStrip();
		return;
	}
	// A layer surface is tied to its output when created, so a new main output needs a new strip.
	if (strip != nullptr && strip->output != main.output)
		DropStrip();
	if (strip == nullptr) {
		strip = std::make_unique<Strip>();
		strip->surface = wl_compositor_create_surface(display.Compositor());
		strip->output = main.output;
		strip->layer = zwlr_layer_shell_v1_get_layer_surface(display.LayerShell(), strip->surface,
			main.output, ZWLR_LAYER_SHELL_V1_LAYER_TOP, kSensorNamespace);
		zwlr_layer_surface_v1_add_listener(strip->layer, &kStripListener, this);
		zwlr_layer_surface_v1_set_anchor(strip->layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM
				| ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
		// Width 0 asks the compositor to choose, which is allowed only because the strip is
		// anchored both left and right.
		zwlr_layer_surface_v1_set_size(strip->layer, 0, 1);
		// With -1 the strip reserves no space and is not pushed off the bottom edge by panels that
		// do.
		zwlr_layer_surface_v1_set_exclusive_zone(strip->layer, -1);
		zwlr_layer_surface_v1_set_keyboard_interactivity(strip->layer, 0);
		// The first commit must carry no buffer; it asks for the configure that StripConfigured
		// answers, and until then width stays 0.
		wl_surface_commit(strip->surface);
		return;
	}
	if (strip->width == 0)
		return;   // not configured yet
	PixelRect screen = main.frame;
	PixelRect row{screen.x, screen.y + screen.height - 1, screen.width, 1};
	std::vector<PixelRect> holes;
	for (auto& [handle, s] : surfaces) {
		if (s->surface == nullptr || s->shown.shown.width <= 0)
			continue;
		Crop on = CropToOutput(s->shown.shown, row);
		if (on.shown.width > 0)
			holes.push_back(on.shown);
	}
	if (holes == strip->holes)
		return;
	strip->holes = holes;
	wl_region* region = wl_compositor_create_region(display.Compositor());
	wl_region_add(region, 0, 0, strip->width, 1);
	// Holes are in screen coordinates, the region in the surface's own: with the output at x 1920,
	// a hole at 2400 is cut from 480.
	for (const PixelRect& h : holes)
		wl_region_subtract(region, h.x - screen.x, 0, h.width, 1);
	wl_surface_set_input_region(strip->surface, region);
	wl_region_destroy(region);
	wl_surface_commit(strip->surface);
}

}  // namespace wayland
