// The one interface between the kit and a desktop.
//
// The kit talks to the desktop only through this class; a process has one
// desktop, chosen at start-up (Install, or CreateDefaultDesktop on first use).
// Three implementations: x11/ (any EWMH window manager), wayland/ (compositors
// with the wlroots layer shell and foreign-toplevel management) and virtual/
// (in memory, for tests). Beside this header, what the two real desktops
// share: Loop.h (the loop thread), PointerRouter.h (the pointer's rules),
// Notices.h (their sinks, the delivery lock, the screen notice),
// TeamTable.h (teams live and departed), Text.h, KeySyms.h (keys as the
// kit's codes); and with the kit,
// ScreenPixels.h.
//
// Threads. Every method may be called from any kit thread (window threads,
// the application thread); implementations serialise internally and never
// hold their own mutexes while calling back into the kit. Callbacks into the
// kit (WindowSink, RosterSink) come from the desktop's own thread (its
// Loop, Loop.h) or, on the virtual desktop, from the thread that drives it;
// a sink only posts messages, it never calls a view. Every thread of the
// process and the order of its locks: README.md beside this header.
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
	uint32 buttons;      // held down: bit 0 the primary, bit 1 the secondary, bit 2 the middle
};

// A key pressed while a window holds the keyboard (Desktop::TakeKeyboard),
// in the desktop's own terms, never a display's key codes: the keys keyboard
// navigation needs by name, anything else that types text as its UTF-8
// bytes (kText). Keys that neither name nor type (Shift, F1, ...) are not
// told. Only presses are told; a held key's repeats are presses too.
struct KeyEvent {
	enum Key { kText, kLeft, kRight, kUp, kDown, kReturn, kEscape, kTab };
	Key key = kText;
	std::string text;     // kText: valid UTF-8, one character or more; else empty
	bool shift = false;   // Shift was held (Shift+Tab goes back)
	bool operator==(const KeyEvent&) const = default;
};

// Receives the input of one native window. Called from the desktop's thread.
class WindowSink {
public:
	virtual ~WindowSink() = default;
	virtual void Pointer(const PointerEvent& event) = 0;
	// A key, only while the window holds the keyboard.
	virtual void Key(const KeyEvent& event) { (void)event; }
	// The window no longer holds the keyboard though it did not give it back
	// (another client grabbed it, the window manager or compositor took it,
	// the window was hidden). Told once per TakeKeyboard; never after the
	// window's own ReleaseKeyboard.
	virtual void KeyboardLost() {}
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

// How a native window is drawn. Kit windows have no title tab and no frame
// of the window manager's; a bordered one has a one-pixel border outside its
// frame (the frame stays the inside).
enum class WindowLook { kPlain, kBordered };

// Where a window stacks: with the other windows of its application, or above
// every application's windows. The X11 and Wayland desktops keep every kit
// window above the applications' windows whatever its feel.
enum class WindowFeel { kNormal, kFloatingAll };

// What the user and the window manager may do with a window. Every field
// false is a window that may be moved, resized, closed and focused, and that
// brings its workspace forward when shown. The X11 and Wayland desktops never
// give a kit window the focus and let neither the user nor the manager move
// it, whatever these say.
struct WindowFlags {
	bool notMovable = false;
	bool notResizable = false;
	bool notClosable = false;
	bool noWorkspaceActivation = false;   // showing it does not switch workspaces
	bool avoidFocus = false;
	bool operator==(const WindowFlags&) const = default;
};

struct WindowSpec {
	std::string title;
	BRect frame;          // screen coordinates; may be empty or inverted
	WindowLook look = WindowLook::kPlain;
	WindowFeel feel = WindowFeel::kNormal;
	WindowFlags flags;
};

// How an application was launched, as far as the desktop can tell. The X11
// desktop tells only kBackground: set for a team none of whose windows a
// taskbar would list (every window skips the taskbar, or is a dock, a
// utility, a menu, a splash or a notification). The Wayland desktop tells
// none: every toplevel is a window a taskbar lists.
enum class LaunchFlag : uint32 {
	kMultipleLaunch = 1u << 0,    // may run more than once
	kExclusiveLaunch = 1u << 1,   // one instance of its signature at a time
	kBackground = 1u << 2,        // no window a taskbar would list
	kArgvOnly = 1u << 3,          // takes arguments only at launch, no messages
};

// A set of launch flags. Bits beyond the named ones (from a desktop that
// knows more) travel as they are, so that nothing told is lost on the way.
class LaunchFlags {
public:
	constexpr LaunchFlags() = default;
	constexpr LaunchFlags(LaunchFlag flag) : bits(uint32(flag)) {}
	static constexpr LaunchFlags FromBits(uint32 bits)
	{
		LaunchFlags flags;
		flags.bits = bits;
		return flags;
	}
	constexpr bool Has(LaunchFlag flag) const { return (bits & uint32(flag)) != 0; }
	constexpr uint32 Bits() const { return bits; }
	constexpr LaunchFlags operator|(LaunchFlags other) const
	{
		return FromBits(bits | other.bits);
	}
	constexpr bool operator==(const LaunchFlags&) const = default;

private:
	uint32 bits = 0;
};

constexpr LaunchFlags operator|(LaunchFlag a, LaunchFlag b)
{
	return LaunchFlags(a) | LaunchFlags(b);
}

struct AppRecord {
	team_id team = -1;
	thread_id thread = -1;
	port_id port = -1;
	LaunchFlags launch;
	entry_ref ref;                 // the executable
	std::string signature;
};

// What an application's window is, from what its client says of it. A
// normal window that asks for the whole screen is kFullScreen; a window with
// no kind of its own that is transient for another is kDialog.
enum class WindowKind {
	kNormal,
	kFullScreen,
	kDialog,
	kUtility,        // utilities, toolbars
	kMenu,           // menus, pop-ups, tooltips, combo boxes, drag icons
	kSplash,
	kNotification,
	kDock,           // docks and desktops
};

struct WindowRecord {
	int32 id = 0;                  // for BringWindowToFront
	team_id team = -1;
	WindowKind kind = WindowKind::kNormal;
	int32 showLevel = 0;           // <= 0 while shown
	bool minimised = false;
	std::string title;             // UTF-8
	int32 left = 0, top = 0, right = 0, bottom = 0;
	// Bit n: on workspace n (from 0); every bit: on all of them; 0: on none
	// of the first 32, or not told.
	uint32 workspaces = 0;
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
	// The real desktops keep every kit window above the applications' and
	// never focus it, whatever its feel and flags: nothing to do by default.
	virtual void SetWindowFeel(WindowHandle window, WindowFeel feel, WindowFlags flags)
	{
		(void)window;
		(void)feel;
		(void)flags;
	}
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

	// The keyboard, for a window that never takes the focus: while held,
	// every key press goes to the window's sink (WindowSink::Key) and to no
	// other client, though the focus stays where it was (the active window
	// does not change). TakeKeyboard: B_OK once held (also when this window
	// already held it); B_BUSY when another client holds the keyboard;
	// B_BAD_VALUE for a window unknown or not shown; B_UNSUPPORTED on a
	// desktop that cannot. ReleaseKeyboard gives it back: key presses go
	// again to the window that had the focus, as if the keyboard had never
	// been taken; B_OK, also when the window did not hold it. A window
	// destroyed or hidden while holding it gives it back by itself (hiding
	// also tells KeyboardLost). Any kit thread; the result is known when the
	// call returns (no later failure but KeyboardLost).
	virtual status_t TakeKeyboard(WindowHandle window)
	{
		(void)window;
		return B_UNSUPPORTED;
	}
	virtual status_t ReleaseKeyboard(WindowHandle window)
	{
		(void)window;
		return B_OK;
	}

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

	// Returns true once the desktop has handled everything asked of it
	// before the call, and everything its display had sent by then, with
	// the notices that made told to the sinks. False on time-out or once
	// the display is lost. Never from the desktop's own thread (false at
	// once there). The virtual desktop, which does everything as it is
	// asked, returns true at once.
	virtual bool Sync(bigtime_t timeout = 5000000) = 0;

	// The one text font, as a fontconfig family and a pixel size.
	virtual std::string FontFamily() { return "DejaVu Sans"; }
	virtual float FontPixelSize() { return 12.0f; }
};

// The process's desktop. The first call creates the default one when none
// was installed; NULL when there is none to be had.
Desktop* Current();
// Syncs the installed desktop (Desktop::Sync), holding it installed
// meanwhile; true when none is installed. Never makes the default one.
bool SyncInstalled(bigtime_t timeout);
// Installs `desktop` for the process; before any kit object exists.
void Install(std::unique_ptr<Desktop> desktop);
// Removes and destroys the installed desktop (tests, between cases).
void Uninstall();
// Has `forget` called at the start of every Install and Uninstall, before
// the desktop changes, so that whoever keeps state tied to the old desktop
// (the kit: its roster watchers, an application run begun on it) drops it.
// Any thread, static initialisers too; a function given twice is called once.
void OnReplace(void (*forget)());
// Defined by the desktop linked into the program (the X11 one for the dock).
std::unique_ptr<Desktop> CreateDefaultDesktop();

}  // namespace desktop
