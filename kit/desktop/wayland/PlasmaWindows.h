// The roster from KDE Plasma's window management (KWin): one window object
// per window, whose title, app id, process, state and icon name arrive as
// separate events, first all together up to its initial_state, then one
// change at a time.
//
// KWin offers the list only to a client whose desktop entry names the
// interface (X-KDE-Wayland-Interfaces) and whose Exec is this program's
// absolute path; without it the list is simply not offered.
//
// Versions: the highest offered up to 16 (KWin 5.27 offers 16). Below 4
// there is no initial_state to end a window's first picture and no window
// destructor, so such a list is not used; below 7 there are no icon images
// (the other icon sources serve); below 13 windows come by id rather than
// uuid (both are read).
//
// The compositor's own icon image (icon_changed and get_icon, 7), sent only
// for windows with no themed name (on KWin, Xwayland windows with a pixmap
// icon), is the third icon source, after the desktop entry and the themed
// name. It comes through a pipe, read on the loop without blocking, capped
// and within a deadline (a timerfd: the loop has no timers of its own), and
// decoded as untrusted input (IconStream.h). The kit asks for a team's icon
// once, at its launch, so a window whose image is on its way at its
// initial_state is announced only once the image has come or the deadline
// has passed; a team takes the image of the toplevel it starts with.
//
// Threads: the loop thread alone, as ForeignToplevels (Roster.h).
#pragma once

#include "Roster.h"

#include <map>
#include <memory>

namespace wayland {

class PlasmaWindows : public Roster {
public:
	// `loop` also watches the windows' processes, so that a process that
	// dies with windows still listed quits at once.
	explicit PlasmaWindows(desktop::Loop& loop);
	// Destroys every window object; the loop must have stopped.
	~PlasmaWindows() override;

	bool Offer(wl_registry* registry, uint32 name, const std::string& interface,
		uint32 version) override;
	const char* Interface() const override;
	bool Listening() const override { return manager != nullptr; }
	// Un-minimises and activates in one set_state; the seat is not needed.
	void BringWindowToFront(int32 token, wl_seat* seat) override;
	void ProcessesEnded(const std::vector<pid_t>& ended) override;

	// For the listeners in PlasmaWindows.cpp.
	struct Window;
	void NewWindow(uint32 id, const char* uuid);
	void Changed(Window* window);
	void Unmapped(Window* window);
	// Windows per watched process; its pidfd is let go with the last.
	void Watch(uint32 pid);
	void Unwatch(uint32 pid);
	uint32 Version() const { return version; }
	// Asks for the window's icon image and reads it off the loop as it
	// comes, non-blocking, within a deadline (IconStream.h).
	void ReadIcon(Window* window);

private:
	// The window whose read number `read` is still on, or null.
	Window* Reading(int32 token, uint64 read);
	void IconReadable(Window* window);
	// The read ended: `whole` when the compositor closed the pipe. A window
	// held for it is announced now, with or without an icon.
	void IconDone(Window* window, bool whole);
	void EndIconRead(Window* window);

	desktop::Loop& watcher;
	std::map<uint32, int32> watched;
	org_kde_plasma_window_management* manager = nullptr;
	uint32 version = 0;
	std::map<int32, std::unique_ptr<Window>> windows;   // by token
};

}  // namespace wayland
