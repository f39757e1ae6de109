// The line to the compositor: the wl_display, its registry, the globals we
// bind, the outputs and the loop thread that owns them all.
//
// Threads: Connect and Start run on the opening thread before the loop does
// (the start-up round trips dispatch there). Then the loop thread (the
// shared desktop::Loop, ../Loop.h) alone reads and writes the connection:
// each turn it prepares to read and flushes, sleeps on the display's
// descriptor and the loop's wake-up, reads and dispatches every event, runs
// the work other threads Post and settles. No timers: with nothing
// happening it sleeps. Post, Sync and MainFrame may be called from any
// thread, Sync never from the loop's (it waits for it). Loop-only members
// assert their thread in checking builds.
//
// Locks: one, a leaf, over the main output's frame as kit threads read it
// (`published`). Everything else (the globals, the outputs and their
// pending changes, Sync's callbacks) is the loop's and has no lock.
#pragma once

#include "Decode.h"
#include "Loop.h"
#include "Protocols.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wayland {

// What the parts above the display hear from it, on the loop thread (and on
// the opening thread during Start).
class DisplayListener {
public:
	virtual ~DisplayListener() = default;
	// A global the display itself does not bind: true when taken.
	virtual bool Offer(wl_registry* registry, uint32 name, const std::string& interface,
		uint32 version) = 0;
	// The seat gained (`has`) or lost its pointer, its keyboard.
	virtual void SeatPointer(wl_seat* seat, bool has) = 0;
	virtual void SeatKeyboard(wl_seat* seat, bool has) = 0;
	// An output changed or went; `mainGone` when it was the main one, whose
	// surfaces go with it.
	virtual void OutputsChanged(bool mainGone) = 0;
	// After each batch of events and of posted work: the time to deliver.
	virtual void Settle() = 0;
	// Watched processes (Loop::WatchProcess) that ended, told just before
	// the Settle of the same turn.
	virtual void ProcessesEnded(const std::vector<pid_t>&) {}
	// The connection broke; called once, and the loop ends.
	virtual void Lost() = 0;
};

// The main output as the loop sees it: the wl_output our surfaces go on and
// its frame in logical pixels. No output: null, and an empty frame.
struct MainOutput {
	wl_output* output = nullptr;
	PixelRect frame;
};

class Display {
public:
	// Connects to `name` (NULL: $WAYLAND_DISPLAY). NULL with a reason in
	// `error`.
	static std::unique_ptr<Display> Connect(const char* name, std::string* error);
	// Where the socket of display `name` (NULL or empty: wayland-0) is:
	// `name` itself when absolute, else in $XDG_RUNTIME_DIR; empty when
	// there is no runtime directory to look in.
	static std::string SocketPath(const char* name);
	// True when a client can connect to the socket at `path` now (a
	// connection is made and closed at once); false while it is absent or
	// refuses, as a compositor's socket does between its bind and listen,
	// or when left behind by one that died.
	static bool Accepting(const std::string& path);
	// Waits up to `timeoutMs` for a compositor to accept at `path`: woken by
	// the creations in its directory while the socket is absent, and tried
	// again every few milliseconds while it refuses (nothing wakes us when a
	// socket starts listening). True at once when `path` exists but cannot
	// be connected to for another reason, so that the connection says why.
	// False when none came (or the directory cannot be watched).
	static bool WaitForCompositor(const std::string& path, int timeoutMs);
	// Destroys every global and disconnects; the loop must have stopped.
	~Display();
	Display(const Display&) = delete;
	Display& operator=(const Display&) = delete;

	// Binds the globals and reads what they send at once (outputs, other
	// parts' lists). False when the display went; `Lacking` then or after
	// says which of our own globals the compositor does not offer.
	bool Start(DisplayListener* listener, std::string* error);
	std::vector<std::string> Lacking() const;
	// Starts the loop thread; false when it cannot be woken.
	bool Run(std::string* error);
	// Ends and joins the loop thread; no listener call follows. Idempotent.
	void Stop();
	desktop::Loop& Loop() { return loop; }

	const std::string& Name() const { return name; }
	// Screen pixels per logical pixel, read once at Start from the main
	// output (buffer scales need wl_surface 3). Fixed after Start.
	int32 Scale() const { return scale; }

	// Any thread: `job` runs on the loop, in the order posted; dropped once
	// the loop has ended (stopped, or the display lost).
	void Post(std::function<void()> job);
	// Waits until the compositor has answered everything sent before this
	// call and the loop has handled its answers. False on time-out. Not on
	// the loop thread.
	bool Sync(bigtime_t timeout);
	// Any thread: the main output's frame as last settled (empty: none).
	PixelRect MainFrame();

	// The loop thread (or the opening one before Run).
	MainOutput Main() const;
	wl_compositor* Compositor() const { return compositor; }
	wl_shm* Shm() const { return shm; }
	zwlr_layer_shell_v1* LayerShell() const { return layerShell; }
	wl_seat* Seat() const { return seat; }
	// For the requests of the connection itself (a sync of a part's own).
	wl_display* Connection() const { return display; }

	// For the listeners in Display.cpp and Outputs.cpp (loop thread).
	struct Output;
	void Global(wl_registry* registry, uint32 name, const char* interface, uint32 version);
	void GlobalRemove(uint32 name);
	void SeatCapabilities(wl_seat* seat, uint32 capabilities);
	void OutputSettled();
	void SyncAnswered(wl_callback* callback);
	void Readable(uint32 events) { readable |= events; }

private:
	Display(wl_display* display, std::string name);
	void AddOutput(uint32 name, uint32 version);
	void WatchOutputs(zxdg_output_manager_v1* manager);
	void DestroyOutputs();
	Output* MainOf() const;
	int32 MainScale() const;
	void Publish();
	bool BeforeSleep();
	void AfterWait();
	void Lose();
	bool OnLoopThread() const;

	wl_display* display;
	std::string name;
	DisplayListener* listener = nullptr;
	int32 scale = 1;

	// loop
	wl_registry* registry = nullptr;
	wl_compositor* compositor = nullptr;
	wl_shm* shm = nullptr;
	wl_seat* seat = nullptr;
	zxdg_output_manager_v1* xdgOutputs = nullptr;
	zwlr_layer_shell_v1* layerShell = nullptr;
	std::vector<std::unique_ptr<Output>> outputs;   // in announcement order
	std::map<wl_callback*, desktop::Loop::Answer> syncCallbacks;   // asked, not answered
	bool reading = false;       // a read is prepared
	bool wantOut = false;       // the socket was full: wake when it drains
	uint32 readable = 0;        // what the sleep found on the display's descriptor

	std::mutex publishedMutex;
	PixelRect published;

	// The loop's thread, for the jobs the Loop runs at once on their
	// caller's once it has ended: those are dropped.
	std::atomic<std::thread::id> loopThread{};

	// Last: it goes first, its thread stopped before the rest goes.
	desktop::Loop loop;
};

}  // namespace wayland
