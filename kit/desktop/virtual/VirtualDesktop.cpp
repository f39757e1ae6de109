// The in-memory desktop: state under one mutex, sinks called under the
// delivery lock of desktop::Notices, as on the real desktops.
//
// Every scripting call works out what to deliver while holding `state`, lets
// it go, and only then tells it through `notices`. The sink of a window is
// looked up again under `state` just before each call, and DestroyWindow
// holds the delivery lock too, so once DestroyWindow has returned no sink of
// that window is called again. Lock order: the delivery lock, then state;
// both are leaves towards the kit (sinks only post messages).
#include "VirtualDesktop.h"

#include "AppDefs.h"
#include "Notices.h"
#include "PixelCover.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <set>

namespace desktop {

namespace {

constexpr size_t kMaxPresents = 4096;                  // kept per window
constexpr size_t kMaxPresentBytes = 64u * 1024 * 1024;  // per window, the newest always kept
constexpr int32 kIconSize = 32;

// Nothing to express as on a real display: the limits are what a float
// holds exactly.
constexpr PixelLimits kPixelLimits{-(1 << 23), 1 << 23, 1 << 24};

bool Covers(BRect frame, BPoint p)
{
	return PixelsCovered(frame, kPixelLimits).Contains(p.x, p.y);
}

size_t Bytes(const VirtualDesktop::Frame& frame)
{
	return frame.pixels.size() * sizeof(uint32);
}

}  // namespace

uint32 VirtualDesktop::Frame::Pixel(int32 x, int32 y) const
{
	if (x < 0 || y < 0 || x >= width || y >= height)
		return 0;
	size_t index = size_t(y) * size_t(width) + size_t(x);
	return index < pixels.size() ? pixels[index] : 0;
}

struct VirtualDesktop::Impl {
	struct Live {
		NativeWindow native;
		WindowSink* sink = nullptr;
	};
	struct Presents {
		std::deque<Frame> frames;
		size_t bytes = 0;
	};
	mutable std::mutex state;
	Notices notices;
	// Taken before the delivery lock: screens set from two threads are told
	// in the order they were set.
	std::mutex screenOrder;

	BRect screen{0, 0, 1023, 767};
	WindowHandle nextHandle = 1;
	int32 stackCounter = 0;
	std::map<WindowHandle, Live> windows;            // by handle: creation order
	std::map<WindowHandle, Presents> presented;      // kept after destruction
	std::vector<Event> history;
	std::vector<Action> actions;
	std::vector<std::string> faults;

	BPoint pointer{0, 0};
	uint32 buttons = 0;
	WindowHandle over = 0;   // the window the pointer was last over

	std::vector<App> apps;         // every app ever added, in order
	std::vector<team_id> live;     // running teams, in the order added
	std::map<team_id, std::vector<Window>> teamWindows;
	std::map<team_id, std::vector<int32>> missingTokens;

	// --- helpers; callers hold `state` ---

	Live* Find(WindowHandle handle, const char* call)
	{
		auto it = windows.find(handle);
		if (it != windows.end())
			return &it->second;
		bool destroyed = handle > 0 && handle < nextHandle;
		faults.push_back(std::string(call) + ": " + (destroyed ? "destroyed" : "unknown")
			+ " window " + std::to_string(handle));
		return nullptr;
	}

	void Record(Event::Kind kind, WindowHandle handle, BRect frame)
	{
		history.push_back(Event{kind, handle, frame, system_time()});
	}

	WindowHandle Topmost(BPoint p) const
	{
		WindowHandle best = 0;
		int32 bestStack = 0;
		for (const auto& [handle, window] : windows) {
			const NativeWindow& n = window.native;
			if (!n.shown || !Covers(n.frame, p))
				continue;
			if (best == 0 || n.stack > bestStack) {
				best = handle;
				bestStack = n.stack;
			}
		}
		return best;
	}

	const App* LatestApp(team_id team) const
	{
		for (auto it = apps.rbegin(); it != apps.rend(); ++it) {
			if (it->team == team)
				return &*it;
		}
		return nullptr;
	}

	std::string Signature(team_id team) const
	{
		const App* app = LatestApp(team);
		return app != nullptr ? app->signature : std::string();
	}

	bool IsLive(team_id team) const
	{
		return std::find(live.begin(), live.end(), team) != live.end();
	}

	void Add(const App& app)
	{
		apps.push_back(app);
		if (!IsLive(app.team))
			live.push_back(app.team);
	}

	void Keep(WindowHandle handle, Frame frame)
	{
		Presents& p = presented[handle];
		p.bytes += Bytes(frame);
		p.frames.push_back(std::move(frame));
		while (p.frames.size() > 1
			&& (p.frames.size() > kMaxPresents || p.bytes > kMaxPresentBytes)) {
			p.bytes -= Bytes(p.frames.front());
			p.frames.pop_front();
		}
	}

	// --- delivery; callers hold nothing ---

	void Deliver(const std::vector<Delivery>& deliveries)
	{
		notices.Tell(deliveries, [this](const Delivery& d) {
			WindowSink* sink = SinkOf(d.window);
			if (sink != nullptr)
				sink->Pointer(d.pointer);
		});
	}

	WindowSink* SinkOf(WindowHandle handle)
	{
		std::lock_guard<std::mutex> lock(state);
		auto it = windows.find(handle);
		return it != windows.end() ? it->second.sink : nullptr;
	}

	void Notify(Delivery::Kind kind, team_id team, const std::string& signature)
	{
		Delivery notice(kind);
		notice.team = team;
		notice.signature = signature;
		// Roster notices never reach the window teller.
		notices.Tell({notice}, [](const Delivery&) {});
	}

	// A pointer event for `window`'s sink.
	static Delivery Pointer(WindowHandle window, PointerEvent::Kind kind, BPoint where,
		bool overWindow, uint32 buttons)
	{
		Delivery d(Delivery::kPointer, window);
		d.pointer = {kind, where, overWindow, buttons};
		return d;
	}
};

VirtualDesktop::VirtualDesktop()
	: impl(std::make_unique<Impl>())
{
	impl->notices.ScreenKnown(impl->screen);
}

// Remaining windows are dropped with the state; they were leaks while it lived.
VirtualDesktop::~VirtualDesktop() = default;

// --- scripting ---

void VirtualDesktop::SetMainScreen(BRect frame)
{
	std::lock_guard<std::mutex> ordered(impl->screenOrder);
	{
		std::lock_guard<std::mutex> lock(impl->state);
		impl->screen = frame;
	}
	impl->notices.Screen(frame);
}

void VirtualDesktop::AddApp(const App& app)
{
	std::lock_guard<std::mutex> lock(impl->state);
	impl->Add(app);
}

void VirtualDesktop::LaunchApp(const App& app)
{
	{
		std::lock_guard<std::mutex> lock(impl->state);
		impl->Add(app);
	}
	impl->Notify(Delivery::kLaunched, app.team, app.signature);
}

void VirtualDesktop::QuitApp(team_id team)
{
	std::string signature;
	{
		std::lock_guard<std::mutex> lock(impl->state);
		auto& live = impl->live;
		live.erase(std::remove(live.begin(), live.end(), team), live.end());
		signature = impl->Signature(team);
	}
	impl->Notify(Delivery::kQuit, team, signature);
}

void VirtualDesktop::ActivateApp(team_id team)
{
	std::string signature;
	{
		std::lock_guard<std::mutex> lock(impl->state);
		signature = impl->Signature(team);
	}
	impl->Notify(Delivery::kActivated, team, signature);
}

void VirtualDesktop::SendNotice(uint32 what, team_id team)
{
	Delivery::Kind notice;
	switch (what) {
		case B_SOME_APP_LAUNCHED: notice = Delivery::kLaunched; break;
		case B_SOME_APP_QUIT: notice = Delivery::kQuit; break;
		case B_SOME_APP_ACTIVATED: notice = Delivery::kActivated; break;
		default: {
			std::lock_guard<std::mutex> lock(impl->state);
			impl->faults.push_back("SendNotice: unknown notice code " + std::to_string(what));
			return;
		}
	}
	std::string signature;
	{
		std::lock_guard<std::mutex> lock(impl->state);
		signature = impl->Signature(team);
	}
	impl->Notify(notice, team, signature);
}

void VirtualDesktop::SetWindows(team_id team, const std::vector<Window>& windows)
{
	std::lock_guard<std::mutex> lock(impl->state);
	impl->teamWindows[team] = windows;
}

void VirtualDesktop::SetMissingTokens(team_id team, const std::vector<int32>& tokens)
{
	std::lock_guard<std::mutex> lock(impl->state);
	impl->missingTokens[team] = tokens;
}

void VirtualDesktop::MovePointer(float x, float y)
{
	std::vector<Delivery> deliveries;
	{
		std::lock_guard<std::mutex> lock(impl->state);
		BPoint p(x, y);
		impl->pointer = p;
		WindowHandle under = impl->Topmost(p);
		WindowHandle prev = impl->over;
		uint32 buttons = impl->buttons;
		std::set<WindowHandle> told;
		if (prev != 0 && prev != under && impl->windows.count(prev) != 0) {
			deliveries.push_back(Impl::Pointer(prev, PointerEvent::kMoved, p, false, buttons));
			told.insert(prev);
		}
		if (under != 0) {
			deliveries.push_back(Impl::Pointer(under, PointerEvent::kMoved, p, true, buttons));
			told.insert(under);
		}
		for (const auto& [handle, window] : impl->windows) {
			if (window.native.watching && told.count(handle) == 0)
				deliveries.push_back(Impl::Pointer(handle, PointerEvent::kMoved, p, false, buttons));
		}
		impl->over = under;
	}
	impl->Deliver(deliveries);
}

void VirtualDesktop::PressButton()
{
	std::vector<Delivery> deliveries;
	{
		std::lock_guard<std::mutex> lock(impl->state);
		impl->buttons |= 1;
		WindowHandle under = impl->Topmost(impl->pointer);
		if (under != 0)
			deliveries.push_back(Impl::Pointer(under, PointerEvent::kButtonDown, impl->pointer,
				true, impl->buttons));
	}
	impl->Deliver(deliveries);
}

void VirtualDesktop::ReleaseButton()
{
	std::vector<Delivery> deliveries;
	{
		std::lock_guard<std::mutex> lock(impl->state);
		impl->buttons &= ~uint32(1);
		WindowHandle under = impl->Topmost(impl->pointer);
		if (under != 0)
			deliveries.push_back(Impl::Pointer(under, PointerEvent::kButtonUp, impl->pointer,
				true, impl->buttons));
	}
	impl->Deliver(deliveries);
}

void VirtualDesktop::Close(WindowHandle window)
{
	{
		std::lock_guard<std::mutex> lock(impl->state);
		if (impl->Find(window, "Close") == nullptr)
			return;
	}
	auto delivering = impl->notices.Hold();
	WindowSink* sink = impl->SinkOf(window);
	if (sink != nullptr)
		sink->CloseRequested();
}

BPoint VirtualDesktop::Pointer() const
{
	std::lock_guard<std::mutex> lock(impl->state);
	return impl->pointer;
}

// --- reading back ---

std::vector<VirtualDesktop::NativeWindow> VirtualDesktop::Windows() const
{
	std::lock_guard<std::mutex> lock(impl->state);
	std::vector<NativeWindow> out;
	for (const auto& [handle, window] : impl->windows)
		out.push_back(window.native);
	return out;
}

bool VirtualDesktop::FindWindow(const std::string& title, NativeWindow* out) const
{
	std::lock_guard<std::mutex> lock(impl->state);
	for (const auto& [handle, window] : impl->windows) {
		if (window.native.title == title) {
			if (out != nullptr)
				*out = window.native;
			return true;
		}
	}
	return false;
}

std::vector<VirtualDesktop::Event> VirtualDesktop::History() const
{
	std::lock_guard<std::mutex> lock(impl->state);
	return impl->history;
}

std::vector<VirtualDesktop::Event> VirtualDesktop::History(WindowHandle window) const
{
	std::lock_guard<std::mutex> lock(impl->state);
	std::vector<Event> out;
	for (const Event& event : impl->history) {
		if (event.window == window)
			out.push_back(event);
	}
	return out;
}

std::vector<VirtualDesktop::Frame> VirtualDesktop::Presented(WindowHandle window) const
{
	std::lock_guard<std::mutex> lock(impl->state);
	auto it = impl->presented.find(window);
	if (it == impl->presented.end())
		return {};
	return std::vector<Frame>(it->second.frames.begin(), it->second.frames.end());
}

std::vector<VirtualDesktop::Action> VirtualDesktop::Actions() const
{
	std::lock_guard<std::mutex> lock(impl->state);
	return impl->actions;
}

void VirtualDesktop::ClearRecords()
{
	std::lock_guard<std::mutex> lock(impl->state);
	impl->history.clear();
	impl->presented.clear();
	impl->actions.clear();
}

std::vector<std::string> VirtualDesktop::Faults() const
{
	std::lock_guard<std::mutex> lock(impl->state);
	return impl->faults;
}

int32 VirtualDesktop::Leaks() const
{
	std::lock_guard<std::mutex> lock(impl->state);
	return int32(impl->windows.size());
}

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
	std::lock_guard<std::mutex> lock(impl->state);
	Impl::Live* live = impl->Find(window, "DestroyWindow");
	if (live == nullptr)
		return;
	impl->Record(Event::kDestroyed, window, live->native.frame);
	impl->windows.erase(window);
	if (impl->over == window)
		impl->over = 0;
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
	live->native.stack = ++impl->stackCounter;
	impl->Record(Event::kShown, window, live->native.frame);
}

void VirtualDesktop::HideWindow(WindowHandle window)
{
	std::lock_guard<std::mutex> lock(impl->state);
	Impl::Live* live = impl->Find(window, "HideWindow");
	if (live == nullptr)
		return;
	live->native.shown = false;
	impl->Record(Event::kHidden, window, live->native.frame);
}

void VirtualDesktop::PresentFrame(WindowHandle window, BRect frame, const uint32* pixels,
	int32 width, int32 height, int32 stride)
{
	Frame copy;
	copy.frame = frame;
	bool usable = pixels != nullptr && width > 0 && height > 0
		&& int64(stride) >= int64(width) * 4;
	if (usable) {
		copy.width = width;
		copy.height = height;
		copy.pixels.resize(size_t(width) * size_t(height));
		const uint8* row = reinterpret_cast<const uint8*>(pixels);
		for (int32 y = 0; y < height; y++, row += stride)
			std::memcpy(&copy.pixels[size_t(y) * size_t(width)], row, size_t(width) * 4);
	}

	std::lock_guard<std::mutex> lock(impl->state);
	Impl::Live* live = impl->Find(window, "PresentFrame");
	if (live == nullptr)
		return;
	if (!usable && !(width == 0 || height == 0)) {
		impl->faults.push_back("PresentFrame: bad pixels for window "
			+ std::to_string(window) + " (" + std::to_string(width) + " x "
			+ std::to_string(height) + ", stride " + std::to_string(stride) + ")");
	}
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

// --- Desktop: roster ---

std::vector<team_id> VirtualDesktop::Teams()
{
	std::lock_guard<std::mutex> lock(impl->state);
	return impl->live;
}

bool VirtualDesktop::GetApp(team_id team, AppRecord* record)
{
	std::lock_guard<std::mutex> lock(impl->state);
	if (!impl->IsLive(team))
		return false;
	const App* app = impl->LatestApp(team);
	if (app == nullptr || record == nullptr)
		return app != nullptr;
	record->team = app->team;
	record->thread = app->team;
	record->port = app->team;
	record->launch = app->launch;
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
	bool set = own.width > 0 && own.height > 0
		&& own.pixels.size() == size_t(own.width) * size_t(own.height);
	if (set) {
		*icon = own;
	} else {
		int32 size = kIconSize * std::clamp<int32>(scale, 1, 8);
		icon->width = size;
		icon->height = size;
		icon->pixels.assign(size_t(size) * size, app->iconColour);
	}
	return true;
}

}  // namespace desktop
