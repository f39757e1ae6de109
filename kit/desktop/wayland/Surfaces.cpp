// Our windows' layer surfaces, on the loop with no lock held: made when a
// window is first shown, then, once the compositor has configured one, a
// frame composed into the idle buffer and committed. A new frame is held
// back while the last one's frame callback is pending or both buffers are
// held, and only the pixels that changed are damaged.
#include "Surface.h"

#include "Border.h"
#include "Display.h"

#include <algorithm>
#include <cstring>

namespace wayland {

namespace {

const char* kNamespace = "corvane-dock";

using Surface = SurfaceHost::Surface;

Surface* Of(void* data)
{
	return static_cast<Surface*>(data);
}

void BufferReleased(void* data, wl_buffer* released)
{
	Of(data)->host->Released(Of(data), released);
}

const wl_buffer_listener kBufferListener = {BufferReleased};

void LayerConfigure(void* data, zwlr_layer_surface_v1* layer, uint32 serial, uint32, uint32)
{
	zwlr_layer_surface_v1_ack_configure(layer, serial);
	Of(data)->host->Configured(Of(data));
}

void LayerClosed(void* data, zwlr_layer_surface_v1*)
{
	Of(data)->host->Closed(Of(data));
}

const zwlr_layer_surface_v1_listener kLayerListener = {LayerConfigure, LayerClosed};

void FrameDone(void* data, wl_callback* callback, uint32)
{
	Of(data)->host->FrameDone(Of(data), callback);
}

const wl_callback_listener kFrameListener = {FrameDone};

// The buffer of `surface` (logical pixels), `scale` buffer pixels to one:
// the border and the kit's frame, which comes at the buffer's resolution,
// cut to the part on the output.
void Compose(const Surface& n, const Crop& crop, const PixelRect& surface, int32 scale,
	uint32* out)
{
	const PixelRect outer = n.Outer();
	const int32 width = surface.width * scale, height = surface.height * scale;
	const int32 border = n.border * scale;
	const int32 outerWidth = outer.width * scale, outerHeight = outer.height * scale;
	for (int32 y = 0; y < height; y++) {
		uint32* row = out + size_t(y) * width;
		if (crop.shown.width <= 0) {
			std::fill(row, row + width, 0u);
			continue;
		}
		int32 oy = crop.offsetY * scale + y;
		for (int32 x = 0; x < width; x++) {
			int32 ox = crop.offsetX * scale + x;
			uint32 pixel = 0;
			if (ox < border || oy < border || ox >= outerWidth - border
				|| oy >= outerHeight - border) {
				pixel = desktop::kBorderArgb;
			} else {
				int32 fx = ox - border, fy = oy - border;
				if (fx < n.frameWidth && fy < n.frameHeight)
					pixel = n.frame[size_t(fy) * n.frameWidth + fx];
			}
			row[x] = pixel;
		}
	}
}

// The smallest rectangle holding every pixel that differs from `before`
// (null: nothing to compare with, all of it); empty when none.
PixelRect Changed(const Buffer* before, const Buffer& now)
{
	const int32 width = now.width, height = now.height;
	if (before == nullptr || before->width != width || before->height != height)
		return {0, 0, width, height};
	int32 left = width, right = -1, top = height, bottom = -1;
	for (int32 y = 0; y < height; y++) {
		const uint32* a = before->pixels + size_t(y) * width;
		const uint32* b = now.pixels + size_t(y) * width;
		if (memcmp(a, b, size_t(width) * 4) == 0)
			continue;
		top = std::min(top, y);
		bottom = y;
		for (int32 x = 0; x < width; x++) {
			if (a[x] != b[x]) {
				left = std::min(left, x);
				right = std::max(right, x);
			}
		}
	}
	if (bottom < 0)
		return {0, 0, 0, 0};
	return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace

void SurfaceHost::Reconcile(Surface* s)
{
	display.Loop().AssertOnLoop("SurfaceHost::Reconcile");
	if (!Take(s))
		return;
	MainOutput main = display.Main();
	if (!s->mapped || main.output == nullptr || display.LayerShell() == nullptr) {
		if (s->surface != nullptr) {
			DropSurface(s);
			ReconcileStrip();
		}
		return;
	}
	// Another main output: the surface moves there, as a new one.
	if (s->surface != nullptr && s->output != main.output)
		DropSurface(s);
	Crop crop = CropToOutput(s->Outer(), main.frame);
	// None of it on the output: a transparent pixel that takes no input.
	PixelRect placed = crop.shown.width > 0 ? crop.shown
											: PixelRect{main.frame.x, main.frame.y, 1, 1};
	if (s->surface == nullptr) {
		s->output = main.output;
		MakeLayerSurface(s, main.frame, placed);
		return;
	}
	SetInteractivity(s, true);
	if (!s->configured || s->frameCallback != nullptr || !s->dirty)
		return;
	// A surface with nothing on the output is one transparent pixel at any scale.
	const int32 bufferScale = crop.shown.width > 0 ? display.Scale() : 1;
	Buffer* buffer = IdleBuffer(s, placed.width * bufferScale, placed.height * bufferScale);
	if (buffer == nullptr)
		return;   // both held: the next release brings it
	Compose(*s, crop, placed, bufferScale, buffer->pixels);
	bool moved = !(placed == s->shown.shown) || crop.shown.width <= 0;
	const Buffer* last = s->lastBuffer >= 0 ? &s->buffers[s->lastBuffer] : nullptr;
	PixelRect damage = Changed(last != buffer ? last : nullptr, *buffer);
	s->dirty = false;
	if (!moved && damage.width == 0 && s->committed > 0)
		return;
	CommitFrame(s, crop, main.frame, placed, bufferScale, buffer, damage);
	bool replaced = !(s->shown.shown == crop.shown);
	s->shown = crop;
	Counted(s);
	if (replaced)
		ReconcileStrip();
}

void SurfaceHost::MakeLayerSurface(Surface* s, const PixelRect& screen, const PixelRect& placed)
{
	// A window shown while another of ours is shows above it (a popup over
	// the bar). Within one layer the stacking is the compositor's, so the
	// later window takes the layer above.
	bool over = false;
	for (auto& [handle, other] : surfaces)
		over = over || (other.get() != s && other->surface != nullptr);
	s->surface = wl_compositor_create_surface(display.Compositor());
	s->layer = zwlr_layer_shell_v1_get_layer_surface(display.LayerShell(), s->surface, s->output,
		over ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY : ZWLR_LAYER_SHELL_V1_LAYER_TOP, kNamespace);
	zwlr_layer_surface_v1_add_listener(s->layer, &kLayerListener, s);
	zwlr_layer_surface_v1_set_anchor(s->layer,
		ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
	// -1: placed against the output's edges, whatever other panels reserve.
	zwlr_layer_surface_v1_set_exclusive_zone(s->layer, -1);
	zwlr_layer_surface_v1_set_keyboard_interactivity(s->layer, 0);
	zwlr_layer_surface_v1_set_size(s->layer, uint32(placed.width), uint32(placed.height));
	zwlr_layer_surface_v1_set_margin(s->layer, placed.y - screen.y, 0, 0, placed.x - screen.x);
	wl_surface_commit(s->surface);
}

Buffer* SurfaceHost::IdleBuffer(Surface* s, int32 width, int32 height)
{
	// The one not holding the last image first, so that it can be diffed.
	int first = s->lastBuffer == 0 ? 1 : 0;
	for (int i : {first, 1 - first}) {
		Buffer& b = s->buffers[i];
		if (b.busy)
			continue;
		if (b.buffer == nullptr || b.width != width || b.height != height) {
			FreeBuffer(&b);
			if (!MakeBuffer(display.Shm(), width, height, &b))
				continue;
			wl_buffer_add_listener(b.buffer, &kBufferListener, s);
		}
		return &b;
	}
	return nullptr;
}

void SurfaceHost::CommitFrame(Surface* s, const Crop& crop, const PixelRect& screen,
	const PixelRect& placed, int32 bufferScale, Buffer* buffer, const PixelRect& damage)
{
	zwlr_layer_surface_v1_set_size(s->layer, uint32(placed.width), uint32(placed.height));
	zwlr_layer_surface_v1_set_margin(s->layer, placed.y - screen.y, 0, 0, placed.x - screen.x);
	if (crop.shown.width <= 0) {
		wl_region* none = wl_compositor_create_region(display.Compositor());
		wl_surface_set_input_region(s->surface, none);
		wl_region_destroy(none);
	} else {
		wl_surface_set_input_region(s->surface, nullptr);
	}
	if (wl_surface_get_version(s->surface) >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION)
		wl_surface_set_buffer_scale(s->surface, bufferScale);
	wl_surface_attach(s->surface, buffer->buffer, 0, 0);
	if (damage.width > 0)
		wl_surface_damage_buffer(s->surface, damage.x, damage.y, damage.width, damage.height);
	s->frameCallback = wl_surface_frame(s->surface);
	wl_callback_add_listener(s->frameCallback, &kFrameListener, s);
	SetInteractivity(s, false);
	wl_surface_commit(s->surface);
	buffer->busy = true;
	s->lastBuffer = int(buffer - s->buffers);
}

void SurfaceHost::DropSurface(Surface* s)
{
	keyboard.Forget(s->surface);
	if (s->frameCallback != nullptr)
		wl_callback_destroy(s->frameCallback);
	if (s->layer != nullptr)
		zwlr_layer_surface_v1_destroy(s->layer);
	if (s->surface != nullptr)
		wl_surface_destroy(s->surface);
	s->frameCallback = nullptr;
	s->layer = nullptr;
	s->surface = nullptr;
	s->output = nullptr;
	s->configured = false;
	s->interactive = s->holding = false;
	s->shown = Crop();
	s->lastBuffer = -1;
	s->dirty = true;
	if (pointerFocus == s->handle) {
		pointerFocus = 0;
		s->pointer.inside = false;
	}
}

void SurfaceHost::FreeSurface(Surface* s)
{
	DropSurface(s);
	for (Buffer& b : s->buffers)
		FreeBuffer(&b);
}

void SurfaceHost::Configured(Surface* s)
{
	display.Loop().AssertOnLoop("SurfaceHost::Configured");
	s->configured = true;
	Reconcile(s);
}

void SurfaceHost::Closed(Surface* s)
{
	display.Loop().AssertOnLoop("SurfaceHost::Closed");
	// The compositor will show it no more (its output went, say): a new one.
	DropSurface(s);
	Reconcile(s);
}

void SurfaceHost::Released(Surface* s, wl_buffer* released)
{
	display.Loop().AssertOnLoop("SurfaceHost::Released");
	for (Buffer& b : s->buffers)
		if (b.buffer == released)
			b.busy = false;
	Reconcile(s);
}

void SurfaceHost::FrameDone(Surface* s, wl_callback* callback)
{
	display.Loop().AssertOnLoop("SurfaceHost::FrameDone");
	wl_callback_destroy(callback);
	if (s->frameCallback != callback)
		return;
	s->frameCallback = nullptr;
	Reconcile(s);
}

}  // namespace wayland
