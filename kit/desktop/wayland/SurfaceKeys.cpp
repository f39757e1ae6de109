// The keyboard for a window that holds it: the layer surface asks for it
// (exclusive keyboard interactivity) and gives it back (none), the
// compositor's answer checked by a sync after the commit, and keys turned
// into deliveries for the window's sink. Kit threads take and release; the
// rest is the loop's.
#include "Surface.h"

#include "Display.h"

namespace wayland {

namespace {

// How long TakeKeyboard and ReleaseKeyboard wait for the compositor.
const bigtime_t kKeyboardWait = 2000000;

// The layer shell's keyboard interactivity (a boolean before version 4).
const uint32 kInteractivityNone = 0, kInteractivityExclusive = 1;

void Checked(void* data, wl_callback* callback, uint32)
{
	static_cast<SurfaceHost*>(data)->KeyboardChecked(callback);
}

const wl_callback_listener kCheckListener = {Checked};

}  // namespace

status_t SurfaceHost::TakeKeyboard(desktop::WindowHandle window)
{
	{
		std::lock_guard<std::mutex> guard(mutex);
		Wanted* w = Find(window);
		if (w == nullptr || !w->mapped)
			return B_BAD_VALUE;
		if (!keyboardPresent)
			return B_UNSUPPORTED;
		if (w->keyboard)
			return B_OK;
		// One of our windows at a time: taking it moves it from another.
		for (auto& [handle, other] : wanted)
			other.keyboard = false;
		w->keyboard = w->taking = true;
		w->refused = false;
	}
	display.Post([this, window] { ReconcileKeyboards(window); });
	bool answered = display.Sync(kKeyboardWait);
	std::lock_guard<std::mutex> guard(mutex);
	Wanted* w = Find(window);
	if (w == nullptr)
		return B_BAD_VALUE;
	w->taking = false;
	bool refused = w->refused || !answered;
	w->refused = false;
	if (refused && w->keyboard) {
		// No answer: nothing came, and nothing is to come.
		w->keyboard = false;
		display.Post([this, window] { ReconcileKeyboards(window); });
	}
	return refused ? B_BUSY : (w->keyboard ? B_OK : B_BAD_VALUE);
}

status_t SurfaceHost::ReleaseKeyboard(desktop::WindowHandle window)
{
	{
		std::lock_guard<std::mutex> guard(mutex);
		Wanted* w = Find(window);
		if (w == nullptr || !w->keyboard)
			return B_OK;
		w->keyboard = false;
	}
	display.Post([this, window] { ReconcileKeyboards(window); });
	// Keys sent once this returns go to the window that had the focus.
	display.Sync(kKeyboardWait);
	return B_OK;
}

void SurfaceHost::ReconcileKeyboards(desktop::WindowHandle taker)
{
	display.Loop().AssertOnLoop("SurfaceHost::ReconcileKeyboards");
	// The others first: one giving the keyboard up before the taker asks.
	for (auto& [handle, s] : surfaces)
		if (handle != taker)
			Reconcile(s.get());
	if (Surface* s = SurfaceOf(taker))
		Reconcile(s);
}

void SurfaceHost::SetInteractivity(Surface* s, bool commit)
{
	// Set on a surface the compositor shows: one with no buffer yet gets it
	// with its first frame.
	if (s->layer == nullptr || !s->configured || s->wantsKeys == s->interactive
		|| (commit && s->lastBuffer < 0))
		return;
	s->interactive = s->wantsKeys;
	s->holding = false;
	zwlr_layer_surface_v1_set_keyboard_interactivity(s->layer,
		s->interactive ? kInteractivityExclusive : kInteractivityNone);
	if (commit)
		wl_surface_commit(s->surface);
	if (s->interactive)
		CheckKeyboard(s->handle);
}

void SurfaceHost::CheckKeyboard(desktop::WindowHandle window)
{
	wl_callback* callback = wl_display_sync(display.Connection());
	keyboardChecks[callback] = window;
	wl_callback_add_listener(callback, &kCheckListener, this);
}

void SurfaceHost::KeyboardChecked(wl_callback* callback)
{
	display.Loop().AssertOnLoop("SurfaceHost::KeyboardChecked");
	auto found = keyboardChecks.find(callback);
	desktop::WindowHandle window = found != keyboardChecks.end() ? found->second : 0;
	if (found != keyboardChecks.end())
		keyboardChecks.erase(found);
	wl_callback_destroy(callback);
	auto s = surfaces.find(window);
	if (s == surfaces.end() || !s->second->interactive)
		return;
	if (s->second->surface != nullptr && keyboard.Focus() == s->second->surface) {
		s->second->holding = true;
		return;
	}
	s->second->holding = false;
	{
		std::lock_guard<std::mutex> guard(mutex);
		Wanted* w = Find(window);
		if (w == nullptr || !w->keyboard)
			return;
		LoseKeyboard(w, window);
	}
	Reconcile(s->second.get());
}

void SurfaceHost::LoseKeyboard(Wanted* w, desktop::WindowHandle window)
{
	w->keyboard = false;
	if (w->taking)
		w->refused = true;
	else
		deliveries.push_back(desktop::Delivery(desktop::Delivery::kKeyboardLost, window));
}

void SurfaceHost::KeyboardLeft(wl_surface* surface)
{
	Surface* s = OfSurface(surface);
	if (s == nullptr)
		return;
	{
		std::lock_guard<std::mutex> guard(mutex);
		Wanted* w = Find(s->handle);
		if (w == nullptr || !w->keyboard)
			return;   // given back, or gone: no news
	}
	// Lost unless it comes back at once: sway leaves and enters again when
	// a surface that kept the keyboard asks for it anew.
	CheckKeyboard(s->handle);
}

void SurfaceHost::KeyPressed(wl_surface* surface, const desktop::KeyEvent& event)
{
	Surface* s = OfSurface(surface);
	if (s == nullptr || !s->holding)
		return;
	{
		// A key the loop reads after the kit gave the keyboard back is not its.
		std::lock_guard<std::mutex> guard(mutex);
		Wanted* w = Find(s->handle);
		if (w == nullptr || !w->keyboard)
			return;
	}
	desktop::Delivery d(desktop::Delivery::kKey, s->handle);
	d.key = event;
	deliveries.push_back(std::move(d));
}

void SurfaceHost::SeatKeyboard(wl_seat* seat, bool has)
{
	display.Loop().AssertOnLoop("SurfaceHost::SeatKeyboard");
	keyboard.SeatKeyboard(seat, has);
	std::lock_guard<std::mutex> guard(mutex);
	keyboardPresent = keyboard.Present();
}

}  // namespace wayland
