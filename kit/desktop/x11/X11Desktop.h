// The desktop on a real X server, with any EWMH window manager.
//
// X has one owner: this class alone speaks xcb. One loop thread sleeps in
// poll() on the X connection, an eventfd (work handed over by other threads)
// and the pidfds of the teams' processes; it takes every event, turns it
// into sink calls (which only post to the kit) and keeps the picture of the
// desktop current: the window manager's client list
// grouped into teams (one per process), each client's title, type and state,
// the active window. Queries (Teams, GetApp, WindowTokens, GetWindow) read
// that picture and make no round trip; actions and frames are sent from the
// calling thread. No timers: with nothing happening on the desktop the loop
// sleeps.
//
// Kit windows are override-redirect windows: the window manager never moves,
// frames, focuses or lists them, so they stand exactly where the kit puts
// them (also partly off the screen). They float because the loop raises
// them again whenever a managed window is mapped or restacked above them,
// except while the active window is fullscreen on the main screen: then they
// stay just below it (Fullscreen.h).
//
// Everything another client sets is untrusted (see Properties.h); an X error
// about a window that vanished is expected and dropped. Losing the display
// calls Options::displayLost on the loop thread; the default prints a line
// on standard error and ends the process with status 1.
#pragma once

#include "Desktop.h"
#include "IconCache.h"
#include "Properties.h"

#include <xcb/xcb.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace freedesktop {
class AppIcons;
}

namespace x11 {

class ManagerSelection;
class Wakeups;

// The device number in an AppRecord's ref that marks it as ours; the team is
// its directory.
const dev_t kTeamDevice = 0x58313131;

class X11Desktop : public desktop::Desktop {
public:
	struct Options {
		// Called once on the loop thread when the connection breaks.
		std::function<void()> displayLost;
	};

	// Connects to `display` (NULL: $DISPLAY). NULL with a reason in `error`.
	static std::unique_ptr<X11Desktop> Open(const char* display, Options options,
		std::string* error);
	~X11Desktop() override;

	BRect MainScreenFrame() override;
	void SetScreenSink(desktop::ScreenSink* sink) override;
	desktop::WindowHandle CreateWindow(const desktop::WindowSpec& request,
		desktop::WindowSink* sink) override;
	void DestroyWindow(desktop::WindowHandle window) override;
	void SetWindowFrame(desktop::WindowHandle window, BRect frame) override;
	void SetWindowFeel(desktop::WindowHandle window, int32 feel, uint32 flags) override;
	void ShowWindow(desktop::WindowHandle window) override;
	void HideWindow(desktop::WindowHandle window) override;
	void PresentFrame(desktop::WindowHandle window, BRect frame, const uint32* pixels,
		int32 width, int32 height, int32 stride) override;
	void WatchPointer(desktop::WindowHandle window, bool watch) override;

	std::vector<team_id> Teams() override;
	bool GetApp(team_id team, desktop::AppRecord* record) override;
	void SetRosterSink(desktop::RosterSink* sink) override;

	std::vector<int32> WindowTokens(team_id team) override;
	bool GetWindow(int32 token, desktop::WindowRecord* record) override;
	void BringWindowToFront(int32 id) override;
	void BringTeamToFront(team_id team) override;

	bool AppIcon(const entry_ref& executable, desktop::Icon* icon) override;

	std::string DisplayName() override { return displayName; }
	// Read once at Open (DisplayScale.h).
	int32 Scale() override { return scale; }
	bool ClaimDisplay(const std::string& signature) override;

	// The X window behind a native window (0 when unknown), for tests.
	uint32 XWindow(desktop::WindowHandle window);
	// Waits until the loop has handled everything the server had sent when
	// this was called. False on time-out.
	bool Sync(bigtime_t timeout = 5000000);

	// Pixels a window occupies for a kit frame: the left and top edges
	// truncated toward zero, max(1, floor(right - left) + 1) wide and alike
	// high, clamped to what X can express.
	struct Geometry {
		int32 x = 0, y = 0, width = 1, height = 1;
		bool operator==(const Geometry& o) const
		{
			return x == o.x && y == o.y && width == o.width && height == o.height;
		}
	};
	static Geometry GeometryFor(BRect frame);

	struct Atoms;

private:
	struct Native;
	struct Client;
	struct Team;
	struct Batch;
	struct Delivery;

	X11Desktop(xcb_connection_t* connection, int screenNumber, std::string displayName,
		Options options);
	bool Setup(std::string* error);
	bool ChooseScreen(std::string* error);
	void ProbeExtensions();
	void Loop();
	bool Collect(bool read);
	void HandOver();
	void Flush();
	void Handle(xcb_generic_event_t* event, Batch* batch);
	void HandlePointer(xcb_generic_event_t* event, Batch* batch);
	void HandleClientEvent(xcb_generic_event_t* event, Batch* batch);
	void RunBatch(Batch* batch);
	void Deliver(std::vector<Delivery>& deliveries);
	void DisplayLost();
	void ScreenChanged();

	void RefreshClientList(Batch* batch);
	void AddClients(const std::vector<uint32>& windows, Batch* batch);
	void ForgetClients(const std::vector<uint32>& windows, Batch* batch);
	void RemoveClient(uint32 window, Batch* batch);
	void RefreshProperties(Batch* batch);
	void CommitNew(Batch* batch);
	void RefreshActive(Batch* batch);
	void GlobalPointer(Batch* batch);
	void Restack();
	bool UpdateCover();
	bool WindowManagerRunning();
	void WatchWindowManager();

	void SelectRawMotion();
	uint32 ServerTime();
	uint32 FreshTime();
	void Activate(uint32 window, uint32 time);
	void AskWindowManager(uint32 window, uint32 type, std::initializer_list<uint32> data);
	bool TeamIcon(team_id team, desktop::Icon* icon);
	uint64 TeamGeneration(team_id team);

	Native* FindNative(desktop::WindowHandle handle);
	Native* FindNativeByWindow(uint32 window);

	xcb_connection_t* connection;
	int screenNumber;
	xcb_screen_t* screen = nullptr;
	std::string displayName;
	int32 scale = 1;
	Options options;
	std::unique_ptr<Atoms> atoms;
	uint32 control = 0;            // our unmapped window: timestamps
	uint8 xinputOpcode = 0;        // 0: no XInput 2
	bool hasRes = false;
	bool hasRandr15 = false;
	uint8 randrEvents = 0;         // RandR's first event code; 0: no RandR
	BRect toldScreen;              // the main screen last told (loop thread)
	bool swapPixels = false;       // the server wants big-endian pixels
	bool canPresent = true;
	uint32 maxRequestBytes = 0;

	std::thread loop;
	std::atomic<bool> stopping{false};
	std::atomic<uint32> lastTime{0};

	// The picture of the desktop and our windows. A leaf: never held while
	// a sink runs or while waiting for a reply.
	std::mutex mutex;
	std::map<desktop::WindowHandle, std::unique_ptr<Native>> natives;
	desktop::WindowHandle nextHandle = 1;
	uint64 showCounter = 0;
	bool rawMotionSelected = false;
	std::map<uint32, std::unique_ptr<Client>> clients;
	std::vector<uint32> clientOrder;          // the last client list
	std::map<team_id, std::unique_ptr<Team>> teams;
	std::map<team_id, std::unique_ptr<Team>> departed;   // for icons of teams gone
	uint64 teamCounter = 0;
	team_id activeTeam = -1;
	// The active window, and the frame of it our windows stay below while
	// it is fullscreen on the main screen (0: none, they float).
	uint32 activeWindow = 0;
	uint32 coverFrame = 0;
	bool toldNoWindowManager = false;
	// The manager's check window, watched for its end: a manager that dies
	// leaves the root's property behind. The loop's alone.
	uint32 wmCheckWindow = 0;
	// The atoms of the states and window types read, set once at the start.
	StateAtoms stateAtoms;
	std::vector<TypeAtom> typeAtoms;

	// Held while a sink runs, so that DestroyWindow and SetRosterSink can
	// promise no call after they return.
	std::mutex deliveryMutex;
	desktop::RosterSink* rosterSink = nullptr;
	desktop::ScreenSink* screenSink = nullptr;

	// Sync's requests to the loop: answered up to syncAnswered.
	std::mutex syncMutex;
	std::condition_variable syncDone;
	uint32 syncAsked = 0;
	uint32 syncAnswered = 0;

	// What the loop sleeps on; the pidfds are the loop's alone.
	std::unique_ptr<Wakeups> wakeups;
	// Events taken out of xcb and not yet handled, in the server's order. A
	// leaf.
	struct Free {
		void operator()(void* p) const { free(p); }
	};
	using Event = std::unique_ptr<xcb_generic_event_t, Free>;
	std::mutex queueMutex;
	std::vector<Event> queued;

	std::unique_ptr<freedesktop::AppIcons> icons;
	IconCache iconCache;

	// The display's claim for the program, once made; under `mutex`.
	std::unique_ptr<ManagerSelection> selection;
};

}  // namespace x11
