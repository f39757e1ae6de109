// The surface host's two halves meeting: kit calls record what is wanted
// and post a reconcile; the loop takes it (Take) under the lock. Composing
// and committing are in Surfaces.cpp.
#include "Surface.h"

#include "Border.h"
#include "Display.h"
#include "ScreenPixels.h"

#include <algorithm>
#include <cstring>

namespace wayland {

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

// The most of a frame's side we take: larger ones are cut.
const int32 kMaxFrameSide = 16384;

}  // namespace

SurfaceHost::SurfaceHost(Display& display) : display(display) {}

SurfaceHost::~SurfaceHost()
{
	for (auto& [handle, s] : surfaces)
		FreeSurface(s.get());
	surfaces.clear();
	DropStrip();
	ReleasePointer();
	for (auto& [callback, window] : keyboardChecks)
		wl_callback_destroy(callback);
	if (cursorSurface != nullptr)
		wl_surface_destroy(cursorSurface);
	if (cursorTheme != nullptr)
		wl_cursor_theme_destroy(cursorTheme);
}

desktop::WindowHandle SurfaceHost::Create(const desktop::WindowSpec& request,
	desktop::WindowSink* sink)
{
	Wanted w;
	w.sink = sink;
	w.geometry = GeometryFor(desktop::FromScreenPixels(request.frame, display.Scale()));
	w.border = desktop::BorderWidth(request.look);   // outside the frame
	std::lock_guard<std::mutex> guard(mutex);
	desktop::WindowHandle handle = nextHandle++;
	wanted.emplace(handle, std::move(w));
	return handle;
}

SurfaceHost::Wanted* SurfaceHost::Find(desktop::WindowHandle window)
{
	auto found = wanted.find(window);
	return found != wanted.end() && !found->second.gone ? &found->second : nullptr;
}

void SurfaceHost::Destroy(desktop::WindowHandle window)
{
	{
		std::lock_guard<std::mutex> guard(mutex);
		Wanted* w = Find(window);
		if (w == nullptr)
			return;
		w->gone = true;
		w->sink = nullptr;
	}
	display.Post([this, window] {
		Free(window);
		ReconcileStrip();
	});
}

template <typename Change>
void SurfaceHost::Want(desktop::WindowHandle window, Change change)
{
	{
		std::lock_guard<std::mutex> guard(mutex);
		Wanted* w = Find(window);
		if (w == nullptr || !change(w))
			return;
		w->changed = true;
	}
	display.Post([this, window] {
		if (Surface* s = SurfaceOf(window)) {
			Reconcile(s);
			ReconcileStrip();
		}
	});
}

void SurfaceHost::SetFrame(desktop::WindowHandle window, BRect frame)
{
	PixelRect g = GeometryFor(desktop::FromScreenPixels(frame, display.Scale()));
	Want(window, [&](Wanted* w) { return Assign(w->geometry, g); });
}

void SurfaceHost::Show(desktop::WindowHandle window)
{
	Want(window, [](Wanted* w) { return Assign(w->mapped, true); });
}

void SurfaceHost::Hide(desktop::WindowHandle window)
{
	Want(window, [](Wanted* w) {
		// A hidden window cannot hold the keyboard: given back, and told.
		if (w->keyboard && w->mapped) {
			w->keyboard = false;
			w->tellLost = true;
		}
		return Assign(w->mapped, false);
	});
}

void SurfaceHost::WatchPointer(desktop::WindowHandle window, bool watch)
{
	Want(window, [&](Wanted* w) { return Assign(w->watching, watch); });
}

void SurfaceHost::Present(desktop::WindowHandle window, const uint32* pixels, int32 width,
	int32 height, int32 stride)
{
	if (pixels == nullptr || width <= 0 || height <= 0 || stride < width * 4)
		return;
	width = std::min(width, kMaxFrameSide);
	height = std::min(height, kMaxFrameSide);
	// The copy is made with the lock released, into the window's spare
	// pixels (the frame the loop gave back), so no allocation at rest.
	std::vector<uint32> copy;
	{
		std::lock_guard<std::mutex> guard(mutex);
		Wanted* w = Find(window);
		if (w == nullptr)
			return;
		copy.swap(w->frame);
		w->fresh = false;
	}
	copy.resize(size_t(width) * height);
	for (int32 y = 0; y < height; y++)
		memcpy(copy.data() + size_t(y) * width,
			reinterpret_cast<const uint8*>(pixels) + size_t(y) * stride, size_t(width) * 4);
	Want(window, [&](Wanted* w) {
		w->frame.swap(copy);
		w->frameWidth = width;
		w->frameHeight = height;
		w->fresh = true;
		return true;
	});
}

uint64 SurfaceHost::CommittedFrames(desktop::WindowHandle window)
{
	std::lock_guard<std::mutex> guard(mutex);
	Wanted* w = Find(window);
	return w != nullptr ? w->committed : 0;
}

desktop::WindowSink* SurfaceHost::SinkOf(desktop::WindowHandle window)
{
	std::lock_guard<std::mutex> guard(mutex);
	Wanted* w = Find(window);
	return w != nullptr ? w->sink : nullptr;
}

SurfaceHost::Surface* SurfaceHost::SurfaceOf(desktop::WindowHandle window)
{
	display.Loop().AssertOnLoop("SurfaceHost::SurfaceOf");
	auto found = surfaces.find(window);
	if (found != surfaces.end())
		return found->second.get();
	{
		std::lock_guard<std::mutex> guard(mutex);
		if (Find(window) == nullptr)
			return nullptr;
	}
	auto s = std::make_unique<Surface>();
	s->host = this;
	s->handle = window;
	Surface* made = s.get();
	surfaces[window] = std::move(s);
	return made;
}

// What the kit wants now, into the loop's record: false when the window has
// gone. The frame's pixels are swapped, not copied.
bool SurfaceHost::Take(Surface* s)
{
	std::lock_guard<std::mutex> guard(mutex);
	Wanted* w = Find(s->handle);
	if (w == nullptr)
		return false;
	s->geometry = w->geometry;
	s->border = w->border;
	s->mapped = w->mapped;
	s->wantsKeys = w->keyboard;
	if (w->tellLost) {
		deliveries.push_back(desktop::Delivery(desktop::Delivery::kKeyboardLost, s->handle));
		w->tellLost = false;
	}
	if (s->pointer.watching != w->watching)
		desktop::PointerRouter::Watch(&s->pointer, w->watching);
	if (w->fresh) {
		s->frame.swap(w->frame);
		s->frameWidth = w->frameWidth;
		s->frameHeight = w->frameHeight;
		w->fresh = false;
	}
	s->dirty = s->dirty || w->changed;
	w->changed = false;
	return true;
}

// The count tests read, published after a commit.
void SurfaceHost::Counted(Surface* s)
{
	s->committed++;
	std::lock_guard<std::mutex> guard(mutex);
	if (Wanted* w = Find(s->handle))
		w->committed = s->committed;
}

void SurfaceHost::Free(desktop::WindowHandle window)
{
	display.Loop().AssertOnLoop("SurfaceHost::Free");
	auto found = surfaces.find(window);
	if (found != surfaces.end()) {
		FreeSurface(found->second.get());
		surfaces.erase(found);
	}
	std::lock_guard<std::mutex> guard(mutex);
	wanted.erase(window);
}

void SurfaceHost::ReconcileAll()
{
	for (auto& [handle, s] : surfaces) {
		s->dirty = true;
		Reconcile(s.get());
	}
	ReconcileStrip();
}

void SurfaceHost::OutputsChanged(bool mainGone)
{
	display.Loop().AssertOnLoop("SurfaceHost::OutputsChanged");
	if (mainGone) {
		for (auto& [handle, s] : surfaces)
			DropSurface(s.get());
		DropStrip();
	}
	ReconcileAll();
}

std::vector<desktop::Delivery> SurfaceHost::TakeDeliveries()
{
	display.Loop().AssertOnLoop("SurfaceHost::TakeDeliveries");
	std::vector<desktop::Delivery> out;
	out.swap(deliveries);
	return out;
}

}  // namespace wayland
