// A compositor of our own for tests, in the test process (libwayland-server
// on a thread of its own): the globals a test asks for and, with the
// foreign-toplevel manager, toplevels of chosen app ids, titles and states.
// It records every request a client makes on the toplevels' handles, in
// order, and answers them as a compositor would (unset_minimized shows the
// toplevel, activate makes it the activated one).
//
// With kOutput it also has one output, and shows layer surfaces enough for
// the dock to run on it: wl_shm buffers (released at once, as a compositor
// that copies them), frame callbacks answered on commit, layer surfaces
// configured with the size they ask for and placed on the output by their
// anchors and margins. It draws nothing; it keeps a record of where each
// layer surface stands. The test drives the seat's pointer: the surface under
// a point gets enter, motion and leave, and the buttons. Enough for the dock
// end to end with minimised toplevels, which sway cannot show.
//
// Calls on it are made from the test's thread; each one is run on the
// compositor's thread and has been flushed to the clients when it returns.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace wltest {

class TestCompositor {
public:
	enum Globals : unsigned {
		kCompositor = 1,
		kShm = 2,
		kSeat = 4,
		kLayerShell = 8,
		kToplevels = 16,
		kOutput = 32,   // wl_output and zxdg_output_manager_v1
		// What GNOME offers of what the dock needs.
		kBare = kCompositor | kShm,
		// What the Wayland desktop starts with and activates through.
		kDesktop = kCompositor | kShm | kSeat | kLayerShell | kToplevels,
		// What the dock needs to show its windows too.
		kDock = kDesktop | kOutput,
	};
	// The seat's name, as requests on it are recorded.
	static constexpr const char* kSeatName = "seat0";

	// Makes its own XDG_RUNTIME_DIR and sets it in the environment. The
	// output, with kOutput, is `width` x `height` at 0,0, scale 1.
	explicit TestCompositor(unsigned globals, int width = 1280, int height = 720);
	// The same, on the socket `socket` in `runtimeDir` (made by the caller,
	// removed with the compositor), at the default size.
	TestCompositor(unsigned globals, const std::string& runtimeDir, const std::string& socket);
	~TestCompositor();
	TestCompositor(const TestCompositor&) = delete;
	TestCompositor& operator=(const TestCompositor&) = delete;

	const std::string& Name() const { return name; }   // empty: no socket
	const std::string& RuntimeDir() const { return dir; }

	struct State {
		bool minimised = false, activated = false;
	};
	// Announces a toplevel to every client bound to the manager; its title
	// names it in the record of requests. Making one activated takes that
	// from the others, as a compositor does.
	void Add(const std::string& appId, const std::string& title, State state);
	void Add(const std::string& appId, const std::string& title) { Add(appId, title, State()); }
	void SetState(const std::string& title, State state);
	// Sends closed; the toplevel is gone for the compositor.
	void Close(const std::string& title);
	// A storm of toplevel events, as a compositor gone wrong could send:
	// `rounds` times the activated state moves between toplevels `a` and `b`
	// (named by their titles) and the one activated gets a new title, each
	// round ended by done. The titles they are named by stay.
	void Flood(const std::string& a, const std::string& b, int rounds);
	State StateOf(const std::string& title);

	// Every request on a handle since the last Clear, as "<title> <request>",
	// and for activate "<title> activate <seat>" (the seat's name, "?" for
	// an object that is not our seat). A request on a handle the compositor
	// has closed is recorded with "closed " before the title.
	std::vector<std::string> Requests();
	void ClearRequests();
	// Whether a client has destroyed its handle of the toplevel.
	bool Released(const std::string& title);

	struct Rect {
		int x = 0, y = 0, width = 0, height = 0;
		bool Contains(int px, int py) const
		{
			return px >= x && py >= y && px < x + width && py < y + height;
		}
		bool operator==(const Rect& o) const
		{
			return x == o.x && y == o.y && width == o.width && height == o.height;
		}
	};
	// The layer shell's layers, bottom to top.
	enum Layer : unsigned { kBackground = 0, kBottom = 1, kTop = 2, kOverlay = 3 };
	// A layer surface a client has made, as the compositor last placed it.
	struct LayerSurface {
		int id = 0;                     // in the order they were made, from 1
		std::string nameSpace;
		unsigned layer = kTop;
		Rect at;                        // on the output, from anchors, margins and size
		int bufferWidth = 0, bufferHeight = 0;
		bool mapped = false;            // committed with a buffer after its configure
		bool destroyed = false;
		unsigned keyboard = 0;          // keyboard interactivity, as last committed
		std::vector<Rect> placed;       // `at` at every commit while mapped
	};
	// Every layer surface made since the start, destroyed ones too.
	std::vector<LayerSurface> LayerSurfaces();

	// Moves the seat's pointer to a point of the output: leave and enter when
	// the mapped surface under it (by layer, then the later made, within its
	// input region) changes, else motion, each followed by frame.
	void PointerTo(int x, int y);
	// The left button, on the surface the pointer is on.
	void Button(bool pressed);
	void Click()
	{
		Button(true);
		Button(false);
	}

	// What the pointer's set_cursor requests named: the cursor surface's
	// buffer as committed then (0 x 0: none, or no surface), in order.
	struct CursorSet {
		int bufferWidth = 0, bufferHeight = 0;
	};
	std::vector<CursorSet> Cursors();
	// Takes the pointer from the seat's capabilities (leaving the surface it
	// was on) or gives it back, as a compositor whose last pointing device
	// goes or comes. The wl_pointer objects clients hold, not released yet.
	void SetPointerCapability(bool has);
	size_t Pointers();

	// The keyboard: on the topmost mapped layer surface that asks for it
	// (exclusive interactivity), as sway gives it, unless another client
	// holds it. Every wl_keyboard gets the keymap at once; keys go to the
	// surface the keyboard is on.
	struct KeymapSent {
		// How the text travels: a sealed memfd of it (shorter than the
		// size told when `declared` says more), or a pipe (no file to read).
		enum Kind { kFile, kPipe };
		uint32_t format = 1;   // WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1
		std::string text;      // sent with a NUL after it
		Kind kind = kFile;
		int64_t declared = -1; // the size told; -1: the text's and its NUL
	};
	// A small complete keymap (US keys: Escape, 1, BackSpace, Tab, Return,
	// a, eacute, Shift_L, Control_L, space, F1, KP_Enter and the arrows),
	// the one sent unless SendKeymap says otherwise. Shift is mask 1,
	// Control mask 4.
	static const char* const kKeymap;
	// To every keyboard now, and to those made later.
	void SendKeymap(const KeymapSent& keymap);
	// A Linux input code pressed or released, with the modifiers held
	// (`depressed`, xkb's mask) sent first when they changed.
	void Key(uint32_t key, bool pressed, uint32_t depressed = 0);
	void Press(uint32_t key, uint32_t depressed = 0)
	{
		Key(key, true, depressed);
		Key(key, false, depressed);
	}
	// As SetPointerCapability, for the keyboard.
	void SetKeyboardCapability(bool has);
	size_t Keyboards();
	// The id of the layer surface the keyboard is on; 0: none.
	int KeyboardFocus();
	// Another client takes the keyboard (as a lock screen) or lets it go.
	void HoldKeyboardElsewhere(bool held);

	struct Impl;

private:
	void Start(unsigned globals, int width, int height, const std::string& socket);
	void Run(std::function<void()> job);

	std::string dir, name;
	std::unique_ptr<Impl> impl;
};

}  // namespace wltest
