// An in-memory desktop that tests script and inspect.
//
// Tests set the main screen, launch and quit applications, give them
// windows, move the pointer and press buttons; they read back every native
// window's frame, visibility, stacking and presented pixels, the history of
// frames and presents, and every bring-to-front asked for. It checks as it
// goes: use of a window after it is destroyed is recorded as a fault
// (Faults()), and windows never destroyed are reported by Leaks().
//
// Input is delivered on the calling (test) thread: keys to the window holding
// the keyboard (the focus, the application's, never moves); pointer motion goes to the
// topmost shown window under the pointer, the window it left, and every
// window watching the pointer; a button goes to the topmost shown window
// under the pointer. A window covers the pixels a real desktop gives its
// frame (PixelCover.h), so an empty or inverted frame still covers one
// pixel; the topmost is the one shown last.
//
// Threads. Any thread may call anything. Sinks are called without the
// state's mutex, under a delivery mutex that DestroyWindow and SetRosterSink
// also take: no sink is called after DestroyWindow of its window (or, for
// the roster sink, SetRosterSink) has returned, and a sink must not call
// back into the desktop.
#pragma once

#include "Desktop.h"

#include <atomic>
#include <functional>
#include <mutex>

namespace desktop {

class VirtualDesktop : public Desktop {
public:
	struct App {
		team_id team = -1;
		LaunchFlags launch;
		std::string leafName;
		std::string signature;
		uint32 iconColour = 0xff3060c0;   // the 32 x 32 icon, one opaque colour...
		Icon icon;                        // ...unless this is set
		bool hasIcon = true;
	};

	struct Window {
		int32 id = 0;
		WindowKind kind = WindowKind::kNormal;
		int32 showLevel = 0;
		bool minimised = false;
		std::string title;
	};

	// One change of a native window, in order, for the whole run.
	struct Event {
		enum Kind { kCreated, kFrame, kShown, kHidden, kPresented, kDestroyed };
		Kind kind;
		WindowHandle window;
		BRect frame;           // the window's frame after the event
		bigtime_t when;
	};

	struct Frame {                  // a presented frame
		BRect frame;
		int32 width = 0;
		int32 height = 0;
		std::vector<uint32> pixels;   // premultiplied ARGB32, width * height
		uint32 Pixel(int32 x, int32 y) const;   // 0 outside
	};

	struct NativeWindow {
		WindowHandle handle = 0;
		std::string title;
		BRect frame;
		bool shown = false;
		bool watching = false;
		WindowLook look = WindowLook::kPlain;
		WindowFeel feel = WindowFeel::kNormal;
		WindowFlags flags;
		int32 stack = 0;       // higher is nearer the front among shown windows
		int32 presents = 0;
		Frame last;            // the last presented frame
	};

	struct Action {
		enum Kind { kBringWindow, kBringTeam };
		Kind kind;
		int32 id;              // window id or team
	};

	VirtualDesktop();
	~VirtualDesktop() override;

	// --- scripting ---
	// A frame other than the current one is told to the screen sink.
	void SetMainScreen(BRect frame);
	void AddApp(const App& app);          // present from the start: no notice
	void LaunchApp(const App& app);       // added, then a launch notice
	// Removed with its windows and missing tokens, then a quit notice (sent
	// for unknown teams too).
	void QuitApp(team_id team);
	void ActivateApp(team_id team);
	void SendNotice(uint32 what, team_id team);   // a bare notice, app list unchanged
	void SetWindows(team_id team, const std::vector<Window>& windows);
	// Tokens the window server lists but has no record for. WindowTokens(team)
	// gives the ids of SetWindows in order, then these.
	void SetMissingTokens(team_id team, const std::vector<int32>& tokens);
	void MovePointer(float x, float y);
	void PressButton();
	void ReleaseButton();
	void Click() { PressButton(); ReleaseButton(); }
	void Close(WindowHandle window);      // as a window manager's close button
	// A key press: to the kit window holding the keyboard, else to the
	// focused application (FocusKeys), else (another client holds it) lost.
	void PressKey(const KeyEvent& key);
	void PressKey(KeyEvent::Key key);
	void TypeText(const std::string& text);   // one kText press
	// Another client grabs the keyboard (true; the kit window holding it
	// hears KeyboardLost and TakeKeyboard gives B_BUSY) or lets it go.
	void GrabKeyboardElsewhere(bool held);
	BPoint Pointer() const;

	// --- reading back ---
	std::vector<NativeWindow> Windows() const;   // every live window, by creation
	bool FindWindow(const std::string& title, NativeWindow* out) const;
	std::vector<Event> History() const;
	std::vector<Event> History(WindowHandle window) const;
	// Every present, in order, also after the window is destroyed: at most the
	// last 4096 per window, and fewer once they pass 64 MiB (the newest stays).
	std::vector<Frame> Presented(WindowHandle window) const;
	std::vector<Action> Actions() const;
	WindowHandle KeyboardHolder() const;   // 0 when no kit window holds it
	// Every key the focused application got, while no kit window held the
	// keyboard, in order, for the whole run.
	std::vector<KeyEvent> FocusKeys() const;
	void ClearRecords();                  // history, presents, actions, focus keys
	std::vector<std::string> Faults() const;
	int32 Leaks() const;                  // windows created and never destroyed

	// --- Desktop ---
	BRect MainScreenFrame() override;
	void SetScreenSink(ScreenSink* sink) override;
	WindowHandle CreateWindow(const WindowSpec& request, WindowSink* sink) override;
	void DestroyWindow(WindowHandle window) override;
	void SetWindowFrame(WindowHandle window, BRect frame) override;
	void SetWindowFeel(WindowHandle window, WindowFeel feel, WindowFlags flags) override;
	void ShowWindow(WindowHandle window) override;
	void HideWindow(WindowHandle window) override;
	void PresentFrame(WindowHandle window, BRect frame, const uint32* pixels,
		int32 width, int32 height, int32 stride) override;
	void WatchPointer(WindowHandle window, bool watch) override;
	std::vector<team_id> Teams() override;
	bool GetApp(team_id team, AppRecord* record) override;
	void SetRosterSink(RosterSink* sink) override;
	std::vector<int32> WindowTokens(team_id team) override;
	bool GetWindow(int32 token, WindowRecord* record) override;
	void BringWindowToFront(int32 id) override;
	void BringTeamToFront(team_id team) override;
	// B_BAD_VALUE for a window not shown; B_BUSY while GrabKeyboardElsewhere.
	status_t TakeKeyboard(WindowHandle window) override;
	status_t ReleaseKeyboard(WindowHandle window) override;
	// The app (also one that has quit) whose team is executable.directory:
	// its `icon` as set, whatever its size, else 32 x 32 (times the scale) of iconColour;
	// false when hasIcon is false or no app matches.
	bool AppIcon(const entry_ref& executable, Icon* icon) override;
	// Off by default, so that every scripted movement reaches the kit.
	bool CoalescePointerMotion() override { return coalesce; }
	// Every call is handled before it returns: nothing is ever pending.
	bool Sync(bigtime_t) override { return true; }
	void SetCoalescing(bool on) { coalesce = on; }
	// 1 by default; set it before the application starts. The screen,
	// frames, pointer and icons scripted and read back here are then in
	// screen pixels, `scale` to one of the kit's, and the default icon is
	// 32 * scale pixels. (The kit reads it per window, when the window is
	// made: a test may make one window at another scale to compare.)
	int32 Scale() override { return scale; }
	void SetScale(int32 value) { scale = value; }

private:
	struct Impl;
	std::unique_ptr<Impl> impl;
	std::atomic<bool> coalesce{false};
	std::atomic<int32> scale{1};
};

}  // namespace desktop
