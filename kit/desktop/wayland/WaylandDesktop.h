// The desktop on a Wayland compositor that offers the wlroots layer shell
// and foreign-toplevel management (sway, Hyprland, labwc, Wayfire, river...).
//
// The compositor has one owner: the loop thread. It polls the display's
// descriptor and an eventfd through which kit threads hand it work; every
// Wayland request and every event handler runs on it. Kit calls record what
// they want (a frame, a position, shown or hidden) under the mutex and wake
// the loop, which brings the compositor's picture in line with it. Queries
// (Teams, GetApp, WindowTokens, GetWindow, MainScreenFrame) read the picture
// and make no round trip. No timers: with nothing happening, the loop sleeps.
//
// Kit windows are layer surfaces on the top layer of the main output, with
// no exclusive zone and no keyboard focus, anchored to its top-left corner by
// margins. A layer surface cannot leave its output, so a window partly off
// the output shows the part that is on it, exactly where the kit put it.
//
// What Wayland does not give a client, and what this desktop does instead:
// - No process ids: a team is an app id, not a process.
// - No stacking order of other clients: BringTeamToFront activates a team's
//   toplevels in the order they were last activated.
// - No pointer outside our own surfaces: while a window watches the pointer,
//   an invisible input-only strip along the main output's bottom row reports
//   every movement on it (and movements over our own surfaces).
//
// Everything the compositor says about other clients is untrusted (see
// Decode.h). Losing the compositor calls Options::displayLost on the loop
// thread; the default prints a line on standard error and exits with 1.
#pragma once

#include "Decode.h"
#include "Desktop.h"
#include "Notices.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct wl_display;

namespace freedesktop {
class AppIcons;
}

namespace wayland {

// The device number in an AppRecord's ref that marks it as ours; the team is
// its directory.
const dev_t kTeamDevice = 0x574c4431;

class WaylandDesktop : public desktop::Desktop {
public:
	struct Options {
		// Called once on the loop thread when the compositor goes away.
		std::function<void()> displayLost;
	};

	// Connects to `display` (NULL: $WAYLAND_DISPLAY). NULL with a reason in
	// `error`; when the compositor lacks protocols we need, `missing` (if not
	// NULL) lists them.
	static std::unique_ptr<WaylandDesktop> Open(const char* display, Options options,
		std::string* error, std::vector<std::string>* missing = nullptr);
	~WaylandDesktop() override;

	BRect MainScreenFrame() override;
	void SetScreenSink(desktop::ScreenSink* sink) override;
	desktop::WindowHandle CreateWindow(const desktop::WindowSpec& request,
		desktop::WindowSink* sink) override;
	void DestroyWindow(desktop::WindowHandle window) override;
	void SetWindowFrame(desktop::WindowHandle window, BRect frame) override;
	void SetWindowFeel(desktop::WindowHandle window, desktop::WindowFeel feel,
		desktop::WindowFlags flags) override;
	void ShowWindow(desktop::WindowHandle window) override;
	void HideWindow(desktop::WindowHandle window) override;
	void PresentFrame(desktop::WindowHandle window, BRect frame, const uint32* pixels,
		int32 width, int32 height, int32 stride) override;
	void WatchPointer(desktop::WindowHandle window, bool watch) override;

	std::vector<team_id> Teams() override;
	bool GetApp(team_id team, desktop::AppRecord* record) override;
	void SetRosterSink(desktop::RosterSink* sink) override;

	std::vector<int32> WindowTokens(team_id team) override;
	bool GetWindow(int32 token, desktop::WindowRecord* record) override;
	void BringWindowToFront(int32 id) override;
	void BringTeamToFront(team_id team) override;

	bool AppIcon(const entry_ref& executable, desktop::Icon* icon) override;

	std::string DisplayName() override { return displayName; }
	// The main output's wl_output scale when the desktop started. Surfaces
	// are placed in the compositor's logical pixels and get buffers this many
	// times as large (wl_surface.set_buffer_scale).
	int32 Scale() override;

	// Waits until the compositor has answered everything sent before this
	// call and the loop has handled its answers. False on time-out.
	bool Sync(bigtime_t timeout = 5000000) override;
	// Frames the compositor has been handed for `window`, for tests.
	uint64 CommittedFrames(desktop::WindowHandle window);

	struct State;

private:
	WaylandDesktop(wl_display* display, std::string displayName, Options options);
	bool Setup(std::string* error, std::vector<std::string>* missing);
	void Loop();
	void Post(std::function<void()> work);
	// Changes a window's wanted state (`change(Native*)`: whether it did)
	// and has the loop show it (WaylandSurfaces.cpp). Any thread.
	template <typename Change>
	void Want(desktop::WindowHandle window, Change change);
	void Deliver();
	void DisplayLost();

	wl_display* display;
	std::string displayName;
	Options options;
	std::unique_ptr<State> state;
	std::unique_ptr<freedesktop::AppIcons> icons;
	int wakeFd = -1;
	std::thread loop;

	// The sinks, under the delivery lock: held while a sink runs, so that
	// DestroyWindow and SetRosterSink can promise no call after they return.
	desktop::Notices notices;
};

}  // namespace wayland
