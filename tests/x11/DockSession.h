// The dock end to end on one X display: the server, a window manager, our
// own connection, the dock as a child process and test clients, with what
// the end-to-end tests ask of the dock's windows (found by title and class,
// at rest, away, centred) and the sync that tells the dock has caught up.
#pragma once

#include "Harness.h"

#include <memory>
#include <string>
#include <vector>

namespace xtest {

class DockSession {
public:
	// Sizes in the dock's own pixels; the screen is `scale` times as large.
	struct Screen {
		int width = 1024;
		int height = 768;
	};

	// Xvfb (or, `resizable`, Xorg whose screen RandR can change) and
	// `manager` on it; false with the reason when either does not start.
	bool StartDisplay(const std::string& manager, Screen size, bool resizable = false,
		int scale = 1, std::string* error = nullptr);
	// Starts the dock with `env` added to its environment, under
	// LeakSanitizer with the dock tests' list `suppressions`; false when it
	// does not start.
	bool StartDock(const std::vector<std::string>& env = {},
		const std::string& suppressions = "lsan-process.supp");
	TestClient& Client(const std::vector<std::string>& args = {});

	xcb_window_t Named(const std::string& title);
	xcb_window_t Bar() { return Named("dock"); }
	xcb_window_t Popup() { return Named("popup"); }
	Display::Rect BarRect() { return RectOf(Bar()); }
	Display::Rect PopupRect() { return RectOf(Popup()); }
	bool PopupShown() { return Popup() != 0 && look->Viewable(Popup()); }
	// The bar's top edge at rest: 60 of the dock's pixels above the bottom.
	int RestTop() const { return (screen.height - 1 - 60) * scale; }
	bool Resting() { return look->Viewable(Bar()) && BarRect().y == RestTop(); }
	bool Away() { return !look->Viewable(Bar()) || BarRect().y >= (screen.height - 1) * scale; }
	bool Centred();

	// Returns once the dock has handled everything sent to it before (its
	// control port's sync); false when it did not answer.
	bool SyncDock();
	// corvane-dock-ctl `command` on this display: its exit status, -1 when
	// it did not start or end; its standard error in `errors`.
	int Ctl(const std::string& command, std::string* errors = nullptr);
	// The bar's width once the dock has caught up and the bar is at rest;
	// -1 when it does not come to rest.
	int SettledWidth();

	Screen screen;
	int scale = 1;
	std::unique_ptr<XServer> server;
	std::unique_ptr<Process> wm;
	std::unique_ptr<Display> look;
	std::unique_ptr<Process> dock;
	std::vector<std::unique_ptr<TestClient>> clients;

protected:
	// Dock first, then clients, the manager, our connection and the server.
	void EndSession();

private:
	Display::Rect RectOf(xcb_window_t window)
	{
		Display::Rect rect;
		look->Geometry(window, &rect);
		return rect;
	}
};

}  // namespace xtest
