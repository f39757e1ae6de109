// The desktop on a real X server, with any EWMH window manager.
//
// X has one owner: this desktop alone speaks xcb. It is a thin seam over
// three parts with one job each: the Connection (the server, atoms, events,
// Sync), the WindowHost (our windows) and the ClientRoster (the other
// clients, from a table of properties). One loop thread sleeps in
// epoll_wait() on the X connection, an eventfd (work handed over by other
// threads) and the pidfds of the teams' processes; it takes every event,
// hands it to its part, does the pass's work once and turns it into sink
// calls (which only post to the kit). Queries (Teams, GetApp, WindowTokens, GetWindow) read the
// roster's picture and make no round trip; actions and frames are sent from
// the calling thread. No timers: with nothing happening the loop sleeps. The
// map of the files, and which thread runs what, is README.md beside this.
//
// Kit windows are override-redirect windows: the window manager never moves,
// frames, focuses or lists them, so they stand exactly where the kit puts
// them (also partly off the screen). They float because the loop raises
// them again whenever a managed window is mapped or restacked above them,
// except while the active window is fullscreen on the main screen: then they
// stay just below it (Fullscreen.h).
//
// Everything another client sets is untrusted (see Properties.h); an X error
// about a window that vanished is expected and dropped. Losing the display
// ends the loop (../Loop.h) and calls Options::displayLost on its thread; the default prints a line
// on standard error and ends the process with status 1.
#pragma once

#include "HostedDesktop.h"
#include "WindowHost.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace x11 {

class ClientRoster;
class KeyboardGrab;
class ManagerSelection;

class X11Desktop : public desktop::HostedDesktop {
public:
	struct Options {
		// Called once on the loop thread when the connection breaks.
		std::function<void()> displayLost;
	};

	// Connects to `display` (NULL: $DISPLAY). NULL with a reason in `error`.
	static std::unique_ptr<X11Desktop> Open(const char* display, Options options,
		std::string* error);
	~X11Desktop() override;

	BRect MainScreenFrame() override;

	std::vector<team_id> Teams() override;
	bool GetApp(team_id team, desktop::AppRecord* record) override;

	std::vector<int32> WindowTokens(team_id team) override;
	bool GetWindow(int32 token, desktop::WindowRecord* record) override;
	void BringWindowToFront(int32 id) override;
	void BringTeamToFront(team_id team) override;

	bool AppIcon(const entry_ref& executable, desktop::Icon* icon) override;

	// An active grab on the window (KeyboardGrab.h).
	status_t TakeKeyboard(desktop::WindowHandle window) override;
	status_t ReleaseKeyboard(desktop::WindowHandle window) override;

	std::string DisplayName() override { return displayName; }
	// Read once at Open (DisplayScale.h).
	int32 Scale() override { return scale; }
	bool ClaimDisplay(const std::string& signature) override;

	// The X window behind a native window (0 when unknown), for tests.
	uint32 XWindow(desktop::WindowHandle window);
	// Returns once the loop has handled everything the server had sent when
	// this was called. False on time-out or a lost display.
	bool Sync(bigtime_t timeout = 5000000) override;

	// Pixels a window occupies for a kit frame (see WindowHost).
	using Geometry = WindowHost::Geometry;
	static Geometry GeometryFor(BRect frame) { return WindowHost::GeometryFor(frame); }

	// The one atom list (X11Internal.h), by the name it had here.
	using Atoms = x11::Atoms;

private:
	X11Desktop(std::unique_ptr<Connection> connection, std::string displayName,
		Options options);
	void StartLoop();
	void Turn(const std::vector<pid_t>& ended);
	void Handle(xcb_generic_event_t* event, Pass* pass);
	void RunPass(Pass* pass);
	void Deliver(const std::vector<Delivery>& deliveries);
	void DisplayLost();

	// Declared in the order they are made; they go in the reverse, the
	// connection last.
	std::unique_ptr<Connection> connection;
	std::unique_ptr<WindowHost> host;
	std::unique_ptr<ClientRoster> roster;
	std::unique_ptr<KeyboardGrab> keyboard;
	std::string displayName;
	int32 scale = 1;
	Options options;

	// The display's claim for the program, once made; taken by the loop for
	// the selection's events.
	std::mutex selectionMutex;
	std::unique_ptr<ManagerSelection> selection;
};

}  // namespace x11
