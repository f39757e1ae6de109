// The X11 desktop's line to the server: the xcb connection and its screen,
// the atoms (interned once, at the start), the extensions found, our control
// window for server times, the events taken out of xcb and not yet handled,
// and the desktop's loop (../Loop.h), with the handshake behind Sync.
//
// Threads: xcb is thread-safe, so requests and replies may be made from any
// thread. Events may be taken out of xcb by any thread (a reply's wait pulls
// them in); they go into one queue under one lock, in the server's order,
// and only the loop thread takes them out (TakeEvents). ServerTime runs
// before the loop does; FreshTime and Sync never on the loop thread.
// A round trip a kit thread makes often goes through RunOnLoop: while a
// thread waits in xcb for a reply, xcb lets no other thread read, and the
// loop, woken by every event that comes meanwhile, could only spin.
// Nothing here calls into the kit.
#pragma once

#include "Loop.h"
#include "Rect.h"
#include "X11Internal.h"

#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace x11 {

struct FreeEvent {
	void operator()(xcb_generic_event_t* event) const { free(event); }
};
using Event = std::unique_ptr<xcb_generic_event_t, FreeEvent>;

class Connection {
public:
	// Connects to `name` and sets up what every part relies on. NULL with a
	// reason in `error`.
	static std::unique_ptr<Connection> Open(const char* name, std::string* error);
	~Connection();
	Connection(const Connection&) = delete;
	Connection& operator=(const Connection&) = delete;

	xcb_connection_t* Get() const { return connection; }
	const xcb_screen_t* Screen() const { return screen; }
	xcb_window_t Root() const { return screen->root; }
	int ScreenNumber() const { return screenNumber; }
	const Atoms& Names() const { return atoms; }
	// Our own unmapped window, never one of the desktop's clients.
	xcb_window_t Control() const { return control; }
	bool Broken() const { return xcb_connection_has_error(connection) != 0; }

	// What the server offers, found at the start.
	uint8 XInputOpcode() const { return xinputOpcode; }   // 0: no XInput 2.1
	bool HasRes() const { return hasRes; }                // XRes 1.2: a window's process
	bool IsRandrEvent(uint8 type) const;
	bool SwapPixels() const { return swapPixels; }        // the server wants big-endian
	bool CanPresent() const { return canPresent; }        // a 24- or 32-bit depth
	uint32 MaxRequestBytes() const { return maxRequestBytes; }

	// A property of `window`, read in one round trip (see Property); off the
	// loop, through RunOnLoop.
	Property Read(xcb_window_t window, xcb_atom_t property, uint32 maxLongs);
	// A request about a managed window to the root, where the manager
	// listens for it.
	void AskWindowManager(xcb_window_t window, xcb_atom_t type,
		std::initializer_list<uint32> data);
	// The main screen: the primary monitor (RandR 1.5), else the first, else
	// the whole root as it is now. A round trip: off the loop, through
	// RunOnLoop.
	BRect MainScreenFrame();

	// The latest server time an event carried.
	uint32 LastTime() const { return lastTime; }
	void NoteTime(const xcb_generic_event_t* event);
	// A server time newer than anything done so far. Off the loop thread.
	uint32 FreshTime();

	// Moves events xcb holds into the queue (`read`: also off the socket).
	// True when the queue holds any.
	bool Collect(bool read);
	std::vector<Event> TakeEvents();   // the loop's
	// Off the loop, after a round trip or a write: xcb may have read events
	// into its queue, which no poll of the loop would see.
	void HandOver();
	void Flush();

	// The desktop's loop; the connection's descriptor is in its set.
	desktop::Loop& Loop() { return *loop; }
	void RunOnLoop(const std::function<void()>& job) { loop->RunOnLoop(job); }

	// Sync: the caller's round trip, then the loop's handshake, answered
	// once it has handled what came before. False on time-out.
	bool Sync(bigtime_t timeout);

private:
	Connection(xcb_connection_t* connection, int screenNumber);
	bool ChooseScreen(std::string* error);
	void ProbeExtensions();
	uint32 ServerTime();
	BRect AskMainScreenFrame();

	xcb_connection_t* connection;
	int screenNumber;
	const xcb_screen_t* screen = nullptr;
	Atoms atoms;
	xcb_window_t control = 0;
	uint8 xinputOpcode = 0;
	bool hasRes = false;
	bool hasRandr15 = false;
	uint8 randrEvents = 0;         // RandR's first event code; 0: no RandR
	bool swapPixels = false;
	bool canPresent = true;
	uint32 maxRequestBytes = 0;
	std::atomic<uint32> lastTime{0};

	std::unique_ptr<desktop::Loop> loop;

	// A leaf, so that events keep the server's order whichever thread takes
	// them out of xcb.
	std::mutex queueMutex;
	std::vector<Event> queued;
};

}  // namespace x11
