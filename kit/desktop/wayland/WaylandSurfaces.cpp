// Our windows on Wayland: layer surfaces placed by margins, frames through
// two reused shared-memory buffers, and the input strip along the bottom row.
//
// Kit calls record what the kit wants and wake the loop; Reconcile, on the
// loop, brings the compositor's picture in line: it makes the surface when a
// window is first shown, waits for the compositor's configure, holds a new
// frame back while the last one's frame callback is pending or both buffers
// are held, and damages only the pixels that changed.
#include "WaylandInternal.h"

#include "Border.h"
#include "ScreenPixels.h"

#include <algorithm>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace wayland {

namespace {

const char* kNamespace = "corvane-dock";
const char* kSensorNamespace = "corvane-dock-sensor";

// The user data of a window's buffer or frame callback. It names the window by handle, not by
// pointer, so an event that arrives after the window has gone looks the handle up and touches no
// freed Native.
struct BufferOwner {
	WaylandDesktop::State* state;
	desktop::WindowHandle window;   // 0: the strip
};

void BufferReleased(void* data, wl_buffer* released);
const wl_buffer_listener kBufferListener = {BufferReleased};

// Runs on the loop when the compositor has finished reading a buffer. Clearing busy lets
// IdleBuffer pick it again, and the Reconcile that follows sends a frame that had to wait because
// both buffers were held. With nothing waiting, that call returns at its dirty check.
void BufferReleased(void* data, wl_buffer* released)
{
	auto* owner = static_cast<BufferOwner*>(data);
	WaylandDesktop::State* s = owner->state;
	std::lock_guard<std::mutex> guard(s->mutex);
	Native* native = s->FindNative(owner->window);
	if (native == nullptr)
		return;
	for (Buffer& b : native->buffers)
		if (b.buffer == released)
			b.busy = false;
	s->Reconcile(native);
}

// The layer listeners carry only the State, so the window is found by comparing layer pointers. A
// layer that DropSurface has let go matches none.
Native* NativeOfLayer(WaylandDesktop::State* s, zwlr_layer_surface_v1* layer)
{
	for (auto& [handle, native] : s->natives)
		if (native->layer == layer && !native->gone)
			return native.get();
	return nullptr;
}

// The acknowledgement has to precede the commit that carries the first buffer. The suggested size
// is ignored, since MakeLayerSurface and CommitFrame set an exact one. Setting configured opens
// the gate in Reconcile, which then draws the first frame.
void LayerConfigure(void* data, zwlr_layer_surface_v1* layer, uint32 serial, uint32, uint32)
{
	auto* s = static_cast<WaylandDesktop::State*>(data);
	zwlr_layer_surface_v1_ack_configure(layer, serial);
	std::lock_guard<std::mutex> guard(s->mutex);
	if (Native* native = NativeOfLayer(s, layer)) {
		native->configured = true;
		s->Reconcile(native);
	}
}

void LayerClosed(void* data, zwlr_layer_surface_v1* layer)
{
	auto* s = static_cast<WaylandDesktop::State*>(data);
	std::lock_guard<std::mutex> guard(s->mutex);
	// The compositor will show it no more (its output went, say): a new one.
	if (Native* native = NativeOfLayer(s, layer)) {
		// Dropping first leaves the surface null, which is what makes Reconcile create another if
		// the window is still wanted and an output remains.
		s->DropSurface(native);
		s->Reconcile(native);
	}
}

const zwlr_layer_surface_v1_listener kLayerListener = {LayerConfigure, LayerClosed};

void FrameDone(void* data, wl_callback* callback, uint32);
const wl_callback_listener kFrameListener = {FrameDone};

// A frame callback fires once, so its owner is freed here; DropSurface frees it when the callback
// is cancelled before firing. The handle is copied out before the delete. Clearing frameCallback
// lets Reconcile send whatever changed while the last frame was pending.
void FrameDone(void* data, wl_callback* callback, uint32)
{
	auto* owner = static_cast<BufferOwner*>(data);
	WaylandDesktop::State* s = owner->state;
	desktop::WindowHandle window = owner->window;
	delete owner;
	wl_callback_destroy(callback);
	std::lock_guard<std::mutex> guard(s->mutex);
	Native* native = s->FindNative(window);
	if (native == nullptr || native->frameCallback != callback)
		return;
	native->frameCallback = nullptr;
	s->Reconcile(native);
}

void StripConfigure(void* data, zwlr_layer_surface_v1* layer, uint32 serial, uint32 width,
	uint32)
{
	auto* s = static_cast<WaylandDesktop::State*>(data);
	zwlr_layer_surface_v1_ack_configure(layer, serial);
	std::lock_guard<std::mutex> guard(s->mutex);
	if (layer != s->stripLayer)
		return;
	// A width of 0 leaves the choice to the client, and one above 16384 is not believed; both fall
	// back to the main output's width, at least 1.
	int32 w = width > 0 && width <= 16384 ? int32(width) : std::max(1, s->MainFrame().width);
	if (s->stripBuffer.buffer == nullptr || s->stripBuffer.width != w) {
		FreeBuffer(&s->stripBuffer);
		if (!MakeBuffer(s->shm, w, 1, &s->stripBuffer))
			return;
	}
	// ReconcileStrip gives up while stripWidth is 0, so this is set before the call below.
	s->stripWidth = w;
	// Transparent: the strip only listens.
	memset(s->stripBuffer.pixels, 0, s->stripBuffer.bytes);
	// Attached but not yet committed: the commit at the end of ReconcileStrip sends the buffer and
	// the input region together.
	wl_surface_attach(s->strip, s->stripBuffer.buffer, 0, 0);
	wl_surface_damage_buffer(s->strip, 0, 0, w, 1);
	// No real hole has a negative width, and an empty list differs in length, so the comparison in
	// ReconcileStrip is bound to fail and its commit goes out.
	s->stripHoles.assign(1, PixelRect{-1, -1, -1, -1});   // forces the region below
	s->ReconcileStrip();
}

void StripClosed(void* data, zwlr_layer_surface_v1* layer)
{
	auto* s = static_cast<WaylandDesktop::State*>(data);
	std::lock_guard<std::mutex> guard(s->mutex);
	if (layer != s->stripLayer)
		return;
	s->DropStrip();
	s->ReconcileStrip();
}

const zwlr_layer_surface_v1_listener kStripListener = {StripConfigure, StripClosed};

// The window's pixels as the surface shows them: the frame inside its
// border, cut to the part on the output.
// The buffer of `surface` (logical pixels), `scale` buffer pixels to one:
// the border and the kit's frame, which comes at the buffer's resolution.
void Compose(const Native& n, const Crop& crop, const PixelRect& surface, int32 scale,
	uint32* out)
{
	// Everything is scaled to buffer pixels first. With a 100x40 frame, a border of 1 and a scale
	// of 2, the outer rectangle is 204x84, the border 2 thick, and the kit's 200x80 pixels fill
	// columns 2 to 201 and rows 2 to 81.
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
		// The offset is how much of the outer rectangle was cut away before the shown part. With
		// offsetX 10, scale 2 and border 1, buffer column 0 is outer column 20 and so frame column
		// 18.
		int32 oy = crop.offsetY * scale + y;
		for (int32 x = 0; x < width; x++) {
			int32 ox = crop.offsetX * scale + x;
			uint32 pixel = 0;
			if (ox < border || oy < border || ox >= outerWidth - border
				|| oy >= outerHeight - border) {
				pixel = desktop::kBorderArgb;
			} else {
				int32 fx = ox - border, fy = oy - border;
				// The frame can be smaller than the geometry, after a resize or before the first
				// PresentFrame. The uncovered part stays transparent and nothing is read past the
				// end of the frame.
				if (fx < n.frameWidth && fy < n.frameHeight)
					pixel = n.frame[size_t(fy) * n.frameWidth + fx];
			}
			row[x] = pixel;
		}
	}
}

// The smallest rectangle holding every pixel that differs; empty when none.
PixelRect Changed(const std::vector<uint32>& before, const uint32* now, int32 width,
	int32 height)
{
	// A different size, or the empty image that DropSurface leaves, has nothing to compare with,
	// so the whole buffer counts as changed.
	if (before.size() != size_t(width) * height)
		return {0, 0, width, height};
	int32 left = width, right = -1, top = height, bottom = -1;
	for (int32 y = 0; y < height; y++) {
		const uint32* a = before.data() + size_t(y) * width;
		const uint32* b = now + size_t(y) * width;
		// Equal rows are skipped whole. A row that gets past this has at least one differing
		// pixel, so left and right are set whenever bottom is.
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
	// The bounds are inclusive, hence the +1: differences at (3,2) and (7,5) give x 3, y 2, width
	// 5, height 4.
	return {left, top, right - left + 1, bottom - top + 1};
}

// A frame from the kit in screen pixels, in the compositor's logical ones:
// the kit's frames are whole multiples of the scale.
BRect LogicalFrame(BRect frame, int32 scale)
{
	return desktop::FromScreenPixels(frame, scale);
}

}  // namespace

// Makes an anonymous memory file, maps it for us and shares it with the compositor as one ARGB
// buffer with no padding between rows. On failure it returns false with the descriptor closed and
// *buffer untouched. The caller adds a release listener if it needs one.
bool MakeBuffer(wl_shm* shm, int32 width, int32 height, Buffer* buffer)
{
	size_t bytes = size_t(width) * size_t(height) * 4;
	int fd = memfd_create("corvane-dock-frame", MFD_CLOEXEC);
	if (fd < 0)
		return false;
	if (ftruncate(fd, off_t(bytes)) != 0) {
		close(fd);
		return false;
	}
	void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
	if (data == MAP_FAILED) {
		close(fd);
		return false;
	}
	wl_shm_pool* pool = wl_shm_create_pool(shm, fd, int32(bytes));
	buffer->buffer = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4,
		WL_SHM_FORMAT_ARGB8888);
	// The buffer keeps the pool's memory alive and our mapping outlives the descriptor, so neither
	// the pool nor the fd is needed any longer.
	wl_shm_pool_destroy(pool);
	close(fd);
	buffer->pixels = static_cast<uint32*>(data);
	buffer->bytes = bytes;
	buffer->width = width;
	buffer->height = height;
	buffer->busy = false;
	return true;
}

// Works on a Buffer never made or already freed, as it ends by resetting every field. The strip's
// buffer has no listener and so null user data, for which the delete does nothing.
void FreeBuffer(Buffer* buffer)
{
	if (buffer->buffer != nullptr) {
		delete static_cast<BufferOwner*>(wl_buffer_get_user_data(buffer->buffer));
		wl_buffer_destroy(buffer->buffer);
	}
	if (buffer->pixels != nullptr)
		munmap(buffer->pixels, buffer->bytes);
	*buffer = Buffer();
}

// Takes the window off the compositor but keeps its buffers and its latest frame for the next
// surface. The fields are reset so that this next surface starts clean: an empty lastImage means
// full damage, and dirty makes it draw once configured.
void WaylandDesktop::State::DropSurface(Native* native)
{
	// A destroyed callback never reaches FrameDone, so its owner is freed here. Left pending, it
	// would also hold back every frame of the next surface.
	if (native->frameCallback != nullptr) {
		delete static_cast<BufferOwner*>(wl_callback_get_user_data(native->frameCallback));
		wl_callback_destroy(native->frameCallback);
		native->frameCallback = nullptr;
	}
	// The layer role goes before the wl_surface it belongs to, as the protocol's object order
	// asks.
	if (native->layer != nullptr)
		zwlr_layer_surface_v1_destroy(native->layer);
	if (native->surface != nullptr)
		wl_surface_destroy(native->surface);
	native->layer = nullptr;
	native->surface = nullptr;
	native->output = nullptr;
	native->configured = false;
	native->shown = Crop();
	native->lastImage.clear();
	native->dirty = true;
	if (pointerFocus == native->handle) {
		pointerFocus = 0;
		native->pointerInside = false;
	}
}

// Frees the Wayland objects and shared memory only; the caller erases the entry from natives.
void WaylandDesktop::State::FreeNative(Native* native)
{
	DropSurface(native);
	for (Buffer& b : native->buffers)
		FreeBuffer(&b);
}

void WaylandDesktop::State::ReconcileAll()
{
	for (auto& [handle, native] : natives)
		if (!native->gone) {
			// The output may have changed though the window did not, and a configured window that
			// is not dirty would be skipped by Reconcile.
			native->dirty = true;
			Reconcile(native.get());
		}
	ReconcileStrip();
}

// Goes as far as it can and returns at the first thing it must wait for. The configure, frame and
// release handlers call it again, and dirty stays set until a frame has been composed, so no
// change is lost. Several frames presented during a wait collapse into the latest.
void WaylandDesktop::State::Reconcile(Native* native)
{
	Output* output = MainOutput();
	if (native->gone)
		return;
	if (!native->mapped || output == nullptr || layerShell == nullptr) {
		if (native->surface != nullptr) {
			DropSurface(native);
			ReconcileStrip();
		}
		return;
	}
	// Another main output: the surface moves there, as a new one.
	if (native->surface != nullptr && native->output != output->output)
		DropSurface(native);
	PixelRect screen = output->Frame();
	Crop crop = CropToOutput(native->Outer(), screen);
	// None of it on the output: a transparent pixel that takes no input.
	PixelRect surface = crop.shown.width > 0 ? crop.shown : PixelRect{screen.x, screen.y, 1, 1};
	// No buffer may be attached before the first configure, so this pass ends here and
	// LayerConfigure starts the next.
	if (native->surface == nullptr) {
		MakeLayerSurface(native, output, screen, surface);
		return;
	}
	if (!native->configured || native->frameCallback != nullptr || !native->dirty)
		return;
	// A surface with nothing on the output is one transparent pixel at any scale.
	const int32 bufferScale = crop.shown.width > 0 ? scale : 1;
	Buffer* buffer = IdleBuffer(native, surface.width * bufferScale,
		surface.height * bufferScale);
	if (buffer == nullptr)
		return;   // both held: the next release brings it
	Compose(*native, crop, surface, bufferScale, buffer->pixels);
	bool moved = !(surface == native->shown.shown) || crop.shown.width <= 0;
	PixelRect damage = Changed(native->lastImage, buffer->pixels, buffer->width, buffer->height);
	native->dirty = false;
	// An identical image in the same place costs no commit and does not raise the count. A new
	// surface still gets its first frame, because its empty lastImage makes the damage the whole
	// buffer.
	if (!moved && damage.width == 0 && native->committed > 0)
		return;
	CommitFrame(native, crop, screen, surface, bufferScale, buffer, damage);
	// Compared before shown is overwritten: the strip's holes are cut from shown, so they need
	// redoing only when it changes.
	bool placed = !(native->shown.shown == crop.shown);
	native->shown = crop;
	native->committed++;
	if (placed)
		ReconcileStrip();
}

void WaylandDesktop::State::MakeLayerSurface(Native* native, Output* output, PixelRect screen,
	PixelRect surface)
{
	// A window shown while another of ours is shows above it (a popup over
	// the bar). Within one layer the stacking is the compositor's, so the
	// later window takes the layer above.
	bool over = false;
	// Any other window of ours that has a surface counts, whether or not the two overlap. The
	// layer is chosen here once and kept for the surface's life.
	for (auto& [handle, other] : natives)
		over = over || (other.get() != native && !other->gone && other->surface != nullptr);
	native->surface = wl_compositor_create_surface(compositor);
	native->output = output->output;
	native->layer = zwlr_layer_shell_v1_get_layer_surface(layerShell, native->surface,
		output->output,
		over ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY : ZWLR_LAYER_SHELL_V1_LAYER_TOP, kNamespace);
	zwlr_layer_surface_v1_add_listener(native->layer, &kLayerListener, this);
	// Anchored to the top left corner, the top and left margins become the position: on an output
	// starting at x 1920, a surface at x 2020 gets a left margin of 100.
	zwlr_layer_surface_v1_set_anchor(native->layer,
		ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
	// -1: placed against the output's edges, whatever other panels reserve.
	zwlr_layer_surface_v1_set_exclusive_zone(native->layer, -1);
	zwlr_layer_surface_v1_set_keyboard_interactivity(native->layer, 0);
	zwlr_layer_surface_v1_set_size(native->layer, uint32(surface.width), uint32(surface.height));
	zwlr_layer_surface_v1_set_margin(native->layer, surface.y - screen.y, 0, 0,
		surface.x - screen.x);
	// This first commit carries no buffer; it asks the compositor for the configure that
	// LayerConfigure awaits.
	wl_surface_commit(native->surface);
}

Buffer* WaylandDesktop::State::IdleBuffer(Native* native, int32 width, int32 height)
{
	for (Buffer& b : native->buffers) {
		if (b.busy)
			continue;
		// Only an idle buffer is remade. After a resize the held one keeps its old size until it
		// is released and picked again.
		if (b.buffer == nullptr || b.width != width || b.height != height) {
			FreeBuffer(&b);
			if (!MakeBuffer(shm, width, height, &b))
				continue;
			// The buffer now owns this BufferOwner, and FreeBuffer deletes it.
			wl_buffer_add_listener(b.buffer, &kBufferListener,
				new BufferOwner{this, native->handle});
		}
		return &b;
	}
	return nullptr;
}

// Size, margins, input region, buffer and damage are all pending state that takes effect together
// at the commit, so a window that moves and resizes never shows a half-applied step. The caller
// has checked that no frame callback is pending.
void WaylandDesktop::State::CommitFrame(Native* native, const Crop& crop, PixelRect screen,
	PixelRect surface, int32 bufferScale, Buffer* buffer, PixelRect damage)
{
	zwlr_layer_surface_v1_set_size(native->layer, uint32(surface.width), uint32(surface.height));
	zwlr_layer_surface_v1_set_margin(native->layer, surface.y - screen.y, 0, 0,
		surface.x - screen.x);
	if (crop.shown.width <= 0) {
		wl_region* none = wl_compositor_create_region(compositor);
		wl_surface_set_input_region(native->surface, none);
		wl_region_destroy(none);
	} else {
		// A null region resets the surface to taking input everywhere, undoing an empty region set
		// while it was off the output.
		wl_surface_set_input_region(native->surface, nullptr);
	}
	// The request came with a later version of wl_surface, and sending it to an older one is a
	// protocol error.
	if (wl_surface_get_version(native->surface) >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION)
		wl_surface_set_buffer_scale(native->surface, bufferScale);
	wl_surface_attach(native->surface, buffer->buffer, 0, 0);
	// Damage is relative to the last commit, not to this buffer's older contents. That holds
	// because Compose rewrites the whole buffer each time.
	if (damage.width > 0)
		wl_surface_damage_buffer(native->surface, damage.x, damage.y, damage.width,
			damage.height);
	// Requested before the commit, since it belongs to the frame that commit shows.
	native->frameCallback = wl_surface_frame(native->surface);
	wl_callback_add_listener(native->frameCallback, &kFrameListener,
		new BufferOwner{this, native->handle});
	wl_surface_commit(native->surface);
	buffer->busy = true;
	// A copy of our own, because the two buffers take turns and the other may hold an older image
	// than the last one shown.
	native->lastImage.assign(buffer->pixels,
		buffer->pixels + size_t(buffer->width) * buffer->height);
}

// Harmless when there is no strip, which is how ReconcileStrip calls it whenever nobody watches.
void WaylandDesktop::State::DropStrip()
{
	if (stripLayer != nullptr)
		zwlr_layer_surface_v1_destroy(stripLayer);
	if (strip != nullptr)
		wl_surface_destroy(strip);
	FreeBuffer(&stripBuffer);
	stripLayer = nullptr;
	strip = nullptr;
	stripWidth = 0;
	stripOutput = nullptr;
	stripHoles.clear();
	if (pointerOnStrip) {
		pointerOnStrip = false;
		pointerFocus = 0;
	}
}

// The strip lives while some window watches the pointer. Its input region
// leaves out our own shown windows, whose own surfaces take the pointer there.
void WaylandDesktop::State::ReconcileStrip()
{
	bool watched = false;
	for (auto& [handle, native] : natives)
		watched = watched || (native->watching && !native->gone);
	Output* output = MainOutput();
	if (!watched || output == nullptr || layerShell == nullptr) {
		DropStrip();
		return;
	}
	if (strip != nullptr && stripOutput != output->output)
		DropStrip();
	if (strip == nullptr) {
		strip = wl_compositor_create_surface(compositor);
		stripOutput = output->output;
		stripLayer = zwlr_layer_shell_v1_get_layer_surface(layerShell, strip, output->output,
			ZWLR_LAYER_SHELL_V1_LAYER_TOP, kSensorNamespace);
		zwlr_layer_surface_v1_add_listener(stripLayer, &kStripListener, this);
		zwlr_layer_surface_v1_set_anchor(stripLayer, ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM
				| ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
		// Width 0 asks the compositor to choose, which is allowed because the strip is anchored
		// left and right; the answer comes to StripConfigure.
		zwlr_layer_surface_v1_set_size(stripLayer, 0, 1);
		zwlr_layer_surface_v1_set_exclusive_zone(stripLayer, -1);
		zwlr_layer_surface_v1_set_keyboard_interactivity(stripLayer, 0);
		wl_surface_commit(strip);
		return;
	}
	if (stripWidth == 0)
		return;   // not configured yet
	PixelRect screen = output->Frame();
	// The last pixel row: for a 1920x1080 output at the origin, y 1079. A window shown at {500,
	// 1032, 400, 48} reaches it and leaves the hole {500, 1079, 400, 1}.
	PixelRect row{screen.x, screen.y + screen.height - 1, screen.width, 1};
	std::vector<PixelRect> holes;
	for (auto& [handle, native] : natives) {
		if (native->gone || native->surface == nullptr || native->shown.shown.width <= 0)
			continue;
		Crop on = CropToOutput(native->shown.shown, row);
		if (on.shown.width > 0)
			holes.push_back(on.shown);
	}
	// Lets callers run this after any change at little cost: unchanged holes mean no request and
	// no commit.
	if (holes == stripHoles)
		return;
	stripHoles = holes;
	wl_region* region = wl_compositor_create_region(compositor);
	// The region is in the strip's own coordinates, so the output's origin is taken off each hole:
	// on an output at x 1920, a hole at x 2420 starts at 500.
	wl_region_add(region, 0, 0, stripWidth, 1);
	for (const PixelRect& h : holes)
		wl_region_subtract(region, h.x - screen.x, 0, h.width, 1);
	wl_surface_set_input_region(strip, region);
	wl_region_destroy(region);
	wl_surface_commit(strip);
}

// Only records the window; no surface exists until ShowWindow and the loop's Reconcile. Handles
// count up from 1, leaving 0 free to mean none.
desktop::WindowHandle WaylandDesktop::CreateWindow(const desktop::WindowSpec& request,
	desktop::WindowSink* sink)
{
	auto native = std::make_unique<Native>();
	native->sink = sink;
	native->geometry = GeometryFor(LogicalFrame(request.frame, state->scale));
	native->border = desktop::BorderWidth(request.look);   // outside the frame
	std::lock_guard<std::mutex> guard(state->mutex);
	native->handle = state->nextHandle++;
	desktop::WindowHandle handle = native->handle;
	state->natives[handle] = std::move(native);
	return handle;
}

// Done in two steps: the window is marked gone and its sink cleared before this returns, while the
// Wayland objects are freed later by the loop, which alone may touch them.
void WaylandDesktop::DestroyWindow(desktop::WindowHandle window)
{
	{
		auto delivering = notices.Hold();
		std::lock_guard<std::mutex> guard(state->mutex);
		Native* native = state->FindNative(window);
		if (native == nullptr)
			return;
		native->gone = true;
		native->sink = nullptr;
	}
	State* s = state.get();
	Post([s, window] {
		std::lock_guard<std::mutex> guard(s->mutex);
		auto found = s->natives.find(window);
		if (found == s->natives.end())
			return;
		s->FreeNative(found->second.get());
		s->natives.erase(found);
		// The window may have been the last watcher, or have left a hole in the strip's input
		// region.
		s->ReconcileStrip();
	});
}

// The path of every kit request. The change runs under the mutex before this returns, so callers
// may capture by reference; returning false means nothing changed and the loop is not woken. The
// posted job captures the handle by value and looks it up again, since the window may be destroyed
// in between.
template <typename Change>
void WaylandDesktop::Want(desktop::WindowHandle window, Change change)
{
	State* s = state.get();
	{
		std::lock_guard<std::mutex> guard(s->mutex);
		Native* native = s->FindNative(window);
		if (native == nullptr || !change(native))
			return;
		native->dirty = true;
	}
	Post([s, window] {
		std::lock_guard<std::mutex> guard(s->mutex);
		if (Native* native = s->FindNative(window)) {
			s->Reconcile(native);
			// Called even when Reconcile had nothing to do, because a change of watching affects
			// the strip alone.
			s->ReconcileStrip();
		}
	});
}

namespace {

// Sets `field` to `value`, saying whether that changed it.
template <typename T>
bool Assign(T& field, const T& value)
{
	if (field == value)
		return false;
	field = value;
	return true;
}

}  // namespace

void WaylandDesktop::SetWindowFrame(desktop::WindowHandle window, BRect frame)
{
	PixelRect g = GeometryFor(LogicalFrame(frame, state->scale));
	Want(window, [&](Native* n) { return Assign(n->geometry, g); });
}

void WaylandDesktop::ShowWindow(desktop::WindowHandle window)
{
	Want(window, [](Native* n) { return Assign(n->mapped, true); });
}

void WaylandDesktop::HideWindow(desktop::WindowHandle window)
{
	// Reconcile drops the surface but the last frame is kept, so showing the window again redraws
	// it without a new PresentFrame.
	Want(window, [](Native* n) { return Assign(n->mapped, false); });
}

void WaylandDesktop::PresentFrame(desktop::WindowHandle window, BRect frame,
	const uint32* pixels, int32 width, int32 height, int32 stride)
{
	if (pixels == nullptr || width <= 0 || height <= 0 || stride < width * 4)
		return;
	// Larger frames are cut to their top left part. The stride is left alone, so rows are still
	// found where the caller put them.
	width = std::min(width, 16384);
	height = std::min(height, 16384);
	Want(window, [&](Native* n) {
		// Rows are packed as they are copied: with width 100 and stride 448, row 1 is read from
		// byte 448 and lands at pixel 100.
		n->frame.resize(size_t(width) * height);
		for (int32 y = 0; y < height; y++)
			memcpy(n->frame.data() + size_t(y) * width,
				reinterpret_cast<const uint8*>(pixels) + size_t(y) * stride,
				size_t(width) * 4);
		n->frameWidth = width;
		n->frameHeight = height;
		// Reported as a change without comparing; Reconcile finds an identical image later and
		// skips the commit.
		return true;
	});
}

void WaylandDesktop::WatchPointer(desktop::WindowHandle window, bool watch)
{
	Want(window, [&](Native* n) { return Assign(n->watching, watch); });
}

// Counts commits, not PresentFrame calls: frames replaced while waiting or equal to the last are
// not in it. An unknown window gives 0.
uint64 WaylandDesktop::CommittedFrames(desktop::WindowHandle window)
{
	std::lock_guard<std::mutex> guard(state->mutex);
	Native* native = state->FindNative(window);
	return native != nullptr ? native->committed : 0;
}

}  // namespace wayland
