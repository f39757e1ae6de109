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
// destructor, so such a list is not used; below 13 windows come by id
// rather than uuid (both are read).
//
// The compositor's own icon image (icon_changed and get_icon, 7) is not read
// yet; the desktop entry, the themed name and the generic icon serve. The
// list sends it only for windows with no themed name, which on KWin are
// Xwayland windows with a pixmap icon. The stream is workable: a QDataStream
// (big-endian) of a QIcon, its engine's key (a QString: a quint32 byte count,
// 0xffffffff for null, then UTF-16) and, for "QPixmapIconEngine", a qint32
// count of entries, each a qint32 non-null flag, a PNG with no length before
// it (it ends at its IEND chunk), a QString file name, a QSize (two qint32),
// and a quint32 mode and state. What it lacks is a place to arrive: the kit
// asks for a team's icon once, at its launch, while the image comes through
// a pipe after the window's initial_state, so using it needs the window's
// first announcement held until the pipe ends or a deadline passes (a
// timerfd on the loop: it has no timers), or a notice that a team's icon
// changed, which the dock's classes never ask for.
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

private:
	desktop::Loop& watcher;
	std::map<uint32, int32> watched;
	org_kde_plasma_window_management* manager = nullptr;
	uint32 version = 0;
	std::map<int32, std::unique_ptr<Window>> windows;   // by token
};

}  // namespace wayland
