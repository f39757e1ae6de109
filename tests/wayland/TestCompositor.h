// A compositor of our own for tests, in the test process (libwayland-server
// on a thread of its own): the globals a test asks for and, with the
// foreign-toplevel manager, toplevels of chosen app ids, titles and states.
// It records every request a client makes on the toplevels' handles, in
// order, and answers them as a compositor would (unset_minimized shows the
// toplevel, activate makes it the activated one).
//
// It shows no surfaces: wl_compositor and wl_shm are bound and never asked
// anything by a desktop that makes no window, and the layer shell refuses a
// surface with a protocol error. Enough for the roster and the window-server
// calls, which sway cannot test (it has no minimised state).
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
		// What GNOME offers of what the dock needs.
		kBare = kCompositor | kShm,
		// What the Wayland desktop starts with and activates through.
		kDesktop = kCompositor | kShm | kSeat | kLayerShell | kToplevels,
	};
	// The seat's name, as requests on it are recorded.
	static constexpr const char* kSeatName = "seat0";

	// Makes its own XDG_RUNTIME_DIR and sets it in the environment.
	explicit TestCompositor(unsigned globals);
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
	State StateOf(const std::string& title);

	// Every request on a handle since the last Clear, as "<title> <request>",
	// and for activate "<title> activate <seat>" (the seat's name, "?" for
	// an object that is not our seat). A request on a handle the compositor
	// has closed is recorded with "closed " before the title.
	std::vector<std::string> Requests();
	void ClearRequests();
	// Whether a client has destroyed its handle of the toplevel.
	bool Released(const std::string& title);

	struct Impl;

private:
	void Run(std::function<void()> job);

	std::string dir, name;
	std::unique_ptr<Impl> impl;
};

}  // namespace wltest
