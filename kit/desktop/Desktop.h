// The one interface between the kit and a desktop.
//
// The kit talks to the desktop only through this class; a process has one
// desktop, chosen at start-up (Install, or CreateDefaultDesktop on first use).
// Three implementations: x11/ (any EWMH window manager), wayland/ (compositors
// with the wlroots layer shell and foreign-toplevel management) and virtual/
// (in memory, for tests).
//
// Threads. Every method may be called from any kit thread (window threads,
// the application thread); implementations serialise internally and never
// hold their own mutexes while calling back into the kit. Callbacks into the
// kit (WindowSink, RosterSink) come from the desktop's own thread (the X
// loop) or, on the virtual desktop, from the thread that drives it; a sink
// only posts messages, it never calls a view.
//
// Errors. Calls on a window or team that has gone are ignored; queries about
// one return false or an empty list. Nothing here throws.
#pragma once

#include "Entry.h"
#include "OS.h"
#include "Rect.h"

#include <memory>
#include <string>
#include <vector>

namespace desktop {

using WindowHandle = uint64;

struct PointerEvent {
	enum Kind { kMoved, kButtonDown, kButtonUp };
	Kind kind;
	BPoint screen;       // the pointer in screen coordinates
	bool overWindow;     // the pointer is over this window (else: a leave, or global motion)
	uint32 buttons;
};

// Receives the input of one native window. Called from the desktop's thread.
class WindowSink {
public:
	virtual ~WindowSink() = default;
	virtual void Pointer(const PointerEvent& event) = 0;
	// The user or the window manager asked the window to close.
	virtual void CloseRequested() = 0;
	// The desktop lost the window's pixels and wants the frame again.
	virtual void Exposed() = 0;
};

// Receives roster notices. Called from the desktop's thread.
class RosterSink {
public:
	virtual ~RosterSink() = default;
	virtual void AppLaunched(team_id team, const std::string& signature) = 0;
	virtual void AppQuit(team_id team, const std::string& signature) = 0;
	virtual void AppActivated(team_id team, const std::string& signature) = 0;
};

// Hears that the main screen's frame changed (a resize, a monitor added or
// removed, another primary). Called from the desktop's thread, only when the
// frame differs from the one last told.
class ScreenSink {
public:
	virtual ~ScreenSink() = default;
	virtual void MainScreenChanged(BRect frame) = 0;
};

struct WindowSpec {
	std::string title;
	BRect frame;          // screen coordinates; may be empty or inverted
	int32 type;           // window_type
	int32 feel;           // window_feel
	uint32 flags;
};

struct AppRecord {
	team_id team = -1;
	thread_id thread = -1;
	port_id port = -1;
	uint32 flags = 0;              // launch flags (B_BACKGROUND_APP, ...)
	entry_ref ref;                 // the executable
	std::string signature;
};

struct WindowRecord {
	int32 id = 0;                  // for BringWindowToFront
	team_id team = -1;
	uint32 type = 0;               // 0 normal, 1026 full screen, other codes for the rest
	int32 showLevel = 0;           // <= 0 while shown
	bool minimised = false;
	std::string title;             // UTF-8
	int32 left = 0, top = 0, right = 0, bottom = 0;
	uint32 workspaces = 0;
	int32 layer = 0;
	uint32 flags = 0;
};

// A straight-alpha icon: width * height pixels 0xAARRGGBB, row by row.
struct Icon {
	int32 width = 0;
	int32 height = 0;
	std::vector<uint32> pixels;
};

class Desktop {
public:
	virtual ~Desktop() = default;

	// The main screen's frame in screen coordinates (inclusive edges).
	virtual BRect MainScreenFrame() = 0;
	// The sink hears of every change of that frame from then on; NULL stops it.
	// A desktop whose screen never changes may ignore it.
	virtual void SetScreenSink(ScreenSink* sink) { (void)sink; }

	// Native windows. A new window is hidden. The sink must outlive the window.
	virtual WindowHandle CreateWindow(const WindowSpec& request, WindowSink* sink) = 0;
	virtual void DestroyWindow(WindowHandle window) = 0;
	virtual void SetWindowFrame(WindowHandle window, BRect frame) = 0;
	virtual void SetWindowFeel(WindowHandle window, int32 feel, uint32 flags) = 0;
	virtual void ShowWindow(WindowHandle window) = 0;
	virtual void HideWindow(WindowHandle window) = 0;
	// Shows a finished frame: `pixels` is premultiplied ARGB32, `width` x
	// `height`, `stride` bytes a row, copied before the call returns.
	virtual void PresentFrame(WindowHandle window, BRect frame, const uint32* pixels,
		int32 width, int32 height, int32 stride) = 0;
	// While on, the window's sink hears of every pointer movement on the
	// screen (overWindow false for those outside it), shown or hidden. A
	// desktop that cannot see the whole screen reports at least every
	// movement on the screen's bottom row (Wayland: an input strip there).
	virtual void WatchPointer(WindowHandle window, bool watch) = 0;

	// The roster.
	virtual std::vector<team_id> Teams() = 0;
	virtual bool GetApp(team_id team, AppRecord* record) = 0;
	// The sink hears of launches, quits and activations from then on; NULL stops it.
	virtual void SetRosterSink(RosterSink* sink) = 0;

	// The window server.
	virtual std::vector<int32> WindowTokens(team_id team) = 0;
	virtual bool GetWindow(int32 token, WindowRecord* record) = 0;
	virtual void BringWindowToFront(int32 id) = 0;
	virtual void BringTeamToFront(team_id team) = 0;

	// The icon the desktop shows for an executable (an AppRecord's ref).
	virtual bool AppIcon(const entry_ref& executable, Icon* icon) = 0;

	// Whether the kit may merge pointer motions that queue up behind a busy
	// window into the latest one (the real desktop under a flood of events).
	virtual bool CoalescePointerMotion() { return true; }

	// The display this desktop runs on, as a user would name it (":0"); empty
	// for a desktop that is no display. Programs on a display get a control
	// port and quit on SIGINT/SIGTERM; the virtual desktop has none.
	virtual std::string DisplayName() { return std::string(); }

	// Claims the display for the one program of `signature` that may run on
	// it: false when a live program already holds the claim. Called once,
	// before any window. A desktop that is no display has nothing to claim.
	virtual bool ClaimDisplay(const std::string& signature) { return true; }

	// How many screen pixels make one of the kit's pixels: 1, or 2 and more
	// on a HiDPI screen; fixed for the desktop's life. Every measure across
	// this interface (frames, the screen, pointer points, window records,
	// the pixels of a presented frame) is in screen pixels: the kit lays out
	// in its own pixels, multiplies by the scale on the way out, divides on
	// the way in and draws frames this many times as large. AppIcon gives
	// icons of 32 x Scale() pixels where the desktop has them.
	virtual int32 Scale() { return 1; }

	// The one text font, as a fontconfig family and a pixel size.
	virtual std::string FontFamily() { return "DejaVu Sans"; }
	virtual float FontPixelSize() { return 12.0f; }
};

// The process's desktop. The first call creates the default one when none
// was installed; NULL when there is none to be had.
Desktop* Current();
// Installs `desktop` for the process; before any kit object exists.
void Install(std::unique_ptr<Desktop> desktop);
// Removes and destroys the installed desktop (tests, between cases).
void Uninstall();
// Defined by the desktop linked into the program (the X11 one for the dock).
std::unique_ptr<Desktop> CreateDefaultDesktop();

}  // namespace desktop
