// The desktop on a Wayland compositor that offers the wlroots layer shell
// and a window list: wlroots' foreign-toplevel management (sway and other
// wlroots compositors) or, where that is missing, KDE Plasma's window
// management (KWin).
//
// The compositor has one owner: the loop thread. It is a thin seam over
// three parts with one job each: the Display (the connection, its globals,
// the outputs and the loop), the SurfaceHost (our windows, the bottom strip,
// pointer input) and the Roster (other clients' toplevels, teams and icons,
// from one window-list protocol). Every Wayland request and every event
// handler runs on the loop; kit calls record what they want under their
// part's lock and wake the loop, which brings the compositor's picture in
// line with it. Queries (Teams, GetApp, WindowTokens, GetWindow,
// MainScreenFrame) read a part's picture and make no round trip, and never
// wait behind a frame being composed. No timers: with nothing happening,
// the loop sleeps. The map of the files, and which thread runs what, is
// README.md beside this.
//
// Kit windows are layer surfaces on the top layer of the main output, with
// no exclusive zone and no keyboard focus but while one holds the keyboard
// (TakeKeyboard), anchored to its top-left corner by margins. A layer surface cannot leave its output, so a window partly off
// the output shows the part that is on it, exactly where the kit put it.
//
// What Wayland does not give a client, and what this desktop does instead:
// - No process ids in wlroots' list: a team is an app id, not a process.
//   KDE Plasma's list tells them, and there a team is a process.
// - No stacking order of other clients: BringTeamToFront activates a team's
//   toplevels in the order they were last activated.
// - No keyboard grab: a window holds the keyboard by its layer surface's
//   exclusive keyboard interactivity, so the compositor moves its focus
//   there, and the toplevel that had it is not activated meanwhile (sway
//   activates it again once the keyboard is given back).
// - No pointer outside our own surfaces: while a window watches the pointer,
//   an invisible input-only strip along the main output's bottom row reports
//   every movement on it (and movements over our own surfaces).
//
// Everything the compositor says about other clients is untrusted (see
// Decode.h). Losing the compositor calls Options::displayLost on the loop
// thread; the default prints a line on standard error and exits with 1.
#pragma once

#include "Display.h"
#include "HostedDesktop.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace wayland {

class Roster;
class SurfaceHost;

class WaylandDesktop : public desktop::HostedDesktop, private DisplayListener {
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

	std::vector<team_id> Teams() override;
	bool GetApp(team_id team, desktop::AppRecord* record) override;

	std::vector<int32> WindowTokens(team_id team) override;
	bool GetWindow(int32 token, desktop::WindowRecord* record) override;
	void BringWindowToFront(int32 id) override;
	void BringTeamToFront(team_id team) override;

	bool AppIcon(const entry_ref& executable, desktop::Icon* icon) override;

	// The layer surface's keyboard interactivity: exclusive while held.
	// Held is what the compositor answered, checked by a round trip.
	status_t TakeKeyboard(desktop::WindowHandle window) override;
	status_t ReleaseKeyboard(desktop::WindowHandle window) override;

	std::string DisplayName() override { return display->Name(); }
	// The main output's wl_output scale when the desktop started. Surfaces
	// are placed in the compositor's logical pixels and get buffers this many
	// times as large (wl_surface.set_buffer_scale).
	int32 Scale() override { return display->Scale(); }

	// Waits until the compositor has answered everything sent before this
	// call and the loop has handled its answers. False on time-out.
	bool Sync(bigtime_t timeout = 5000000) override;
	// Frames the compositor has been handed for `window`, for tests.
	uint64 CommittedFrames(desktop::WindowHandle window);

private:
	WaylandDesktop(std::unique_ptr<Display> display, Options options);
	bool Start(std::string* error, std::vector<std::string>* missing);

	// DisplayListener, on the loop thread: each to the part it concerns.
	bool Offer(wl_registry* registry, uint32 name, const std::string& interface,
		uint32 version) override;
	void SeatPointer(wl_seat* seat, bool has) override;
	void SeatKeyboard(wl_seat* seat, bool has) override;
	void OutputsChanged(bool mainGone) override;
	void Settle() override;
	void ProcessesEnded(const std::vector<pid_t>& ended) override;
	void Lost() override;

	// Declared in the order they are made; they go in the reverse, the
	// display last (its loop stopped first, by the destructor).
	std::unique_ptr<Display> display;
	std::unique_ptr<SurfaceHost> host;
	std::unique_ptr<Roster> roster;
	// KDE Plasma's list, offered the globals beside wlroots' until Start
	// keeps the one that listens (wlroots' where both do).
	std::unique_ptr<Roster> plasma;
	bool onKWin = false;   // a KWin global was offered: the message says what KWin needs
	Options options;
};

}  // namespace wayland
