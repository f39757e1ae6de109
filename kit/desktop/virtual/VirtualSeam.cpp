// The in-memory desktop through the seam: windows, roster, window server and
// icons as the kit asks for them (see VirtualDesktop.h).
#include "VirtualState.h"

#include <algorithm>
#include <cstring>

namespace desktop {

namespace {

// Answers the kit's calls from in-memory maps and vectors instead of a real display, and leaves a
// trail that scripting code can read back. Each call that touches the state locks `impl->state`,
// and window calls go through `Find`, which logs a fault and gives null for a handle that is
// unknown or destroyed. Creating, framing, showing, hiding, presenting and destroying also append
// to the history. Sinks are never called with `state` held: a call gathers its deliveries,
// unlocks, then hands them over. Roster and window-server queries read scripted lists, and
// bring-to-front requests are only logged.
constexpr int32 kIconSize = 32;

}  // namespace

// --- Desktop: windows ---

BRect VirtualDesktop::MainScreenFrame()
{
	std::lock_guard<std::mutex> lock(impl->state);
	return impl->screen;
}

void VirtualDesktop::SetScreenSink(ScreenSink* sink)
{
	impl->notices.SetScreenSink(sink);
}

WindowHandle VirtualDesktop::CreateWindow(const WindowSpec& request, WindowSink* sink)
{
	std::lock_guard<std::mutex> lock(impl->state);
	// Handles start at 1 and are never reused, so 0 can mean "no window" and `Find` can tell a
	// destroyed handle from one never given out.
	WindowHandle handle = impl->nextHandle++;
	Impl::Live& window = impl->windows[handle];
	window.sink = sink;
	window.native.handle = handle;
	window.native.title = request.title;
	window.native.frame = request.frame;
	window.native.look = request.look;
	window.native.feel = request.feel;
	window.native.flags = request.flags;
	impl->Record(Event::kCreated, handle, request.frame);
	return handle;
}

void VirtualDesktop::DestroyWindow(WindowHandle window)
{
	// Waits out any sink call in progress, so none follows the return.
	auto delivering = impl->notices.Hold();
	// Taken second, after the delivery lock. A delivery holds that lock while it looks up the sink
	// under `state`, so the opposite order here could deadlock.
	std::lock_guard<std::mutex> lock(impl->state);
	Impl::Live* live = impl->Find(window, "DestroyWindow");
	if (live == nullptr)
		return;
	impl->Record(Event::kDestroyed, window, live->native.frame);
	impl->windows.erase(window);
	// Clears both references to the erased handle, so neither the pointer nor the keyboard is left
	// with a window that no longer exists. Its presented frames stay in `presented`.
	if (impl->over == window)
		impl->over = 0;
	if (impl->keyboard == window)
		impl->keyboard = 0;
}

void VirtualDesktop::SetWindowFrame(WindowHandle window, BRect frame)
{
	std::lock_guard<std::mutex> lock(impl->state);
	Impl::Live* live = impl->Find(window, "SetWindowFrame");
	if (live == nullptr)
		return;
	live->native.frame = frame;
	impl->Record(Event::kFrame, window, frame);
}

void VirtualDesktop::SetWindowFeel(WindowHandle window, WindowFeel feel, WindowFlags flags)
{
	std::lock_guard<std::mutex> lock(impl->state);
	Impl::Live* live = impl->Find(window, "SetWindowFeel");
	if (live == nullptr)
		return;
	live->native.feel = feel;
	live->native.flags = flags;
}

void VirtualDesktop::ShowWindow(WindowHandle window)
{
	std::lock_guard<std::mutex> lock(impl->state);
	Impl::Live* live = impl->Find(window, "ShowWindow");
	if (live == nullptr)
		return;
	live->native.shown = true;
	// Every show takes a fresh, higher number, and `Topmost` picks the highest. With A at 1 and B
	// at 2, showing A again gives it 3 and puts it above B.
	live->native.stack = ++impl->stackCounter;
	impl->Record(Event::kShown, window, live->native.frame);
}

void VirtualDesktop::HideWindow(WindowHandle window)
{
	// Filled under `state` but delivered after the inner block ends: `Deliver` locks `state` again
	// to find the sink, and a std::mutex cannot be taken twice by one thread.
	std::vector<Delivery> lost;
	{
		std::lock_guard<std::mutex> lock(impl->state);
		Impl::Live* live = impl->Find(window, "HideWindow");
		if (live == nullptr)
			return;
		live->native.shown = false;
		impl->Record(Event::kHidden, window, live->native.frame);
		// A hidden window cannot hold the keyboard, as on a real display.
		if (impl->keyboard == window) {
			impl->keyboard = 0;
			lost.push_back(Delivery(Delivery::kKeyboardLost, window));
		}
	}
	impl->Deliver(lost);
}

void VirtualDesktop::PresentFrame(WindowHandle window, BRect frame, const uint32* pixels,
	int32 width, int32 height, int32 stride)
{
	// The pixels are copied before locking, so a large frame does not hold up other threads
	// waiting for `state`.
	Frame copy;
	copy.frame = frame;
	// `stride` counts bytes and must hold a full row of 4-byte pixels: width 10 needs at least 40.
	// The 64-bit product keeps a huge width from overflowing.
	bool usable = pixels != nullptr && width > 0 && height > 0
		&& int64(stride) >= int64(width) * 4;
	if (usable) {
		copy.width = width;
		copy.height = height;
		copy.pixels.resize(size_t(width) * size_t(height));
		// Walks by bytes because `stride` may include padding, which the copy drops. With width 3
		// and stride 16, each row copies 12 bytes and skips 4.
		const uint8* row = reinterpret_cast<const uint8*>(pixels);
		for (int32 y = 0; y < height; y++, row += stride)
			std::memcpy(&copy.pixels[size_t(y) * size_t(width)], row, size_t(width) * 4);
	}

	std::lock_guard<std::mutex> lock(impl->state);
	Impl::Live* live = impl->Find(window, "PresentFrame");
	if (live == nullptr)
		return;
	// A zero width or height counts as a deliberately empty frame. Null pixels, a negative size or
	// a short stride is logged as a fault, yet the present is still counted and kept, without
	// pixels.
	if (!usable && !(width == 0 || height == 0)) {
		impl->faults.push_back("PresentFrame: bad pixels for window "
			+ std::to_string(window) + " (" + std::to_string(width) + " x "
			+ std::to_string(height) + ", stride " + std::to_string(stride) + ")");
	}
	// Copied here first, since the move into `Keep` below empties `copy`.
	live->native.last = copy;
	live->native.presents++;
	impl->Keep(window, std::move(copy));
	impl->Record(Event::kPresented, window, frame);
}

void VirtualDesktop::WatchPointer(WindowHandle window, bool watch)
{
	std::lock_guard<std::mutex> lock(impl->state);
	Impl::Live* live = impl->Find(window, "WatchPointer");
	if (live != nullptr)
		live->native.watching = watch;
}

// --- Desktop: keyboard ---

status_t VirtualDesktop::TakeKeyboard(WindowHandle window)
{
	std::lock_guard<std::mutex> lock(impl->state);
	Impl::Live* live = impl->Find(window, "TakeKeyboard");
	// An unknown or hidden window is refused before the busy check, so it gets B_BAD_VALUE even
	// while another client holds the keyboard.
	if (live == nullptr || !live->native.shown)
		return B_BAD_VALUE;
	if (impl->keyboardElsewhere)
		return B_BUSY;
	impl->keyboard = window;
	return B_OK;
}

status_t VirtualDesktop::ReleaseKeyboard(WindowHandle window)
{
	std::lock_guard<std::mutex> lock(impl->state);
	// Releasing a keyboard that this window does not hold changes nothing and still returns B_OK;
	// `Find` logs a bad handle.
	if (impl->Find(window, "ReleaseKeyboard") != nullptr && impl->keyboard == window)
		impl->keyboard = 0;
	return B_OK;
}

// --- Desktop: roster ---

std::vector<team_id> VirtualDesktop::Teams()
{
	std::lock_guard<std::mutex> lock(impl->state);
	return impl->live;
}

bool VirtualDesktop::GetApp(team_id team, AppRecord* record)
{
	std::lock_guard<std::mutex> lock(impl->state);
	// `apps` keeps teams that have ended, so without this check a finished team would still be
	// reported.
	if (!impl->IsLive(team))
		return false;
	const App* app = impl->LatestApp(team);
	// A null `record` turns the call into a plain existence test.
	if (app == nullptr || record == nullptr)
		return app != nullptr;
	record->team = app->team;
	record->thread = app->team;
	record->port = app->team;
	record->launch = app->launch;
	// The team id stands in as the directory, and `AppIcon` matches on that field to get from the
	// ref back to the app.
	record->ref = entry_ref(1, app->team, app->leafName.c_str());
	record->signature = app->signature;
	return true;
}

void VirtualDesktop::SetRosterSink(RosterSink* sink)
{
	// Waits out a notice in progress, so the old sink hears nothing after.
	impl->notices.SetRosterSink(sink);
}

// --- Desktop: window server ---

std::vector<int32> VirtualDesktop::WindowTokens(team_id team)
{
	std::lock_guard<std::mutex> lock(impl->state);
	std::vector<int32> tokens;
	auto windows = impl->teamWindows.find(team);
	if (windows != impl->teamWindows.end()) {
		for (const Window& window : windows->second)
			tokens.push_back(window.id);
	}
	// These ids are listed after the real windows, but `GetWindow` does not search them, so a
	// caller can meet a token that has no record.
	auto missing = impl->missingTokens.find(team);
	if (missing != impl->missingTokens.end())
		tokens.insert(tokens.end(), missing->second.begin(), missing->second.end());
	return tokens;
}

bool VirtualDesktop::GetWindow(int32 token, WindowRecord* record)
{
	std::lock_guard<std::mutex> lock(impl->state);
	for (const auto& [team, windows] : impl->teamWindows) {
		for (const Window& window : windows) {
			if (window.id != token)
				continue;
			// The record is reset before filling, so nothing from an earlier use survives. A null
			// `record` only asks whether the token exists.
			if (record != nullptr) {
				*record = WindowRecord();
				record->id = window.id;
				record->team = team;
				record->kind = window.kind;
				record->showLevel = window.showLevel;
				record->minimised = window.minimised;
				record->title = window.title;
			}
			return true;
		}
	}
	return false;
}

void VirtualDesktop::BringWindowToFront(int32 id)
{
	std::lock_guard<std::mutex> lock(impl->state);
	// Only the request is logged: the id is not checked and no stacking changes.
	impl->actions.push_back(Action{Action::kBringWindow, id});
}

void VirtualDesktop::BringTeamToFront(team_id team)
{
	std::lock_guard<std::mutex> lock(impl->state);
	impl->actions.push_back(Action{Action::kBringTeam, team});
}

// --- Desktop: icons ---

bool VirtualDesktop::AppIcon(const entry_ref& executable, Icon* icon)
{
	std::lock_guard<std::mutex> lock(impl->state);
	const App* app = nullptr;
	// Searches newest first, so an app added later under the same team id wins. The team need not
	// be running.
	for (auto it = impl->apps.rbegin(); it != impl->apps.rend(); ++it) {
		if (ino_t(it->team) == executable.directory) {
			app = &*it;
			break;
		}
	}
	if (app == nullptr || !app->hasIcon)
		return false;
	if (icon == nullptr)
		return true;
	const Icon& own = app->icon;
	// The app's own icon is used only when its pixel count matches its size: 32 x 32 needs exactly
	// 1024 pixels.
	bool set = own.width > 0 && own.height > 0
		&& own.pixels.size() == size_t(own.width) * size_t(own.height);
	if (set) {
		*icon = own;
	} else {
		// Otherwise a flat square of the app's colour is made. Scale 2 gives 64 x 64, while 0 is
		// raised to 1 and 20 lowered to 8, giving sides of 32 and 256.
		int32 size = kIconSize * std::clamp<int32>(scale, 1, 8);
		icon->width = size;
		icon->height = size;
		icon->pixels.assign(size_t(size) * size, app->iconColour);
	}
	return true;
}

}  // namespace desktop
