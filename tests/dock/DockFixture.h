// A fixture that runs the whole dock on the virtual desktop.
//
// Each test sets up the screen and the applications, starts the dock on its
// own thread (as main would: new DockApp, Run, delete; the DockApp notes the
// models it hands over at each quit, so that their frees are seen), drives the desktop
// from the test thread and reads back what the desktop was shown. Waiting is
// always for the kit to go idle, never for a fixed time.
#pragma once

#include "DockApp.h"
#include "DockWindow.h"
#include "PopupWindow.h"
#include "constants.h"

#include <VirtualDesktop.h>

#include "Deadline.h"

#include <Message.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using desktop::VirtualDesktop;
using desktop::WindowKind;

// Reaches the controller's windows and state, for posting to the dock window
// and for state that nothing on the screen shows.
struct DockAppTestAccess {
	static DockApp* App() { return static_cast<DockApp*>(be_app); }
	static BWindow* Dock() { return App()->dock; }
	static BWindow* Popup() { return App()->popup; }
	static int Status() { return App()->status; }
	static BList* RunningApps() { return App()->runningApps; }
};

// The virtual desktop, plus what a test needs beyond it: the order of the
// bring-to-front actions among the window events, teams the roster lists
// without a record, and a token order of the test's choosing.
class RecordingDesktop : public VirtualDesktop {
public:
	struct TimedAction {
		Action action;
		size_t historyIndex;   // the number of History() events before it
	};

	std::vector<TimedAction> TimedActions() const;
	void HideRecord(team_id team);
	void SetTokenOrder(team_id team, const std::vector<int32>& tokens);
	// Runs `hook` once, on the thread that asks, when the roster is next
	// asked for its teams (before it answers) or for an application's record.
	void BeforeTeams(std::function<void()> hook);
	void BeforeRecord(std::function<void()> hook);

	void BringWindowToFront(int32 id) override;
	void BringTeamToFront(team_id team) override;
	bool GetApp(team_id team, desktop::AppRecord* record) override;
	std::vector<int32> WindowTokens(team_id team) override;
	std::vector<team_id> Teams() override;

private:
	std::function<void()> TakeHook(std::function<void()>* hook);

	void Record(Action::Kind kind, int32 id);

	mutable std::mutex mutex;
	std::vector<TimedAction> timedActions;
	std::set<team_id> hiddenRecords;
	std::map<team_id, std::vector<int32>> tokenOrder;
	std::function<void()> teamsHook;
	std::function<void()> recordHook;
};

// An inclusive box of pixels; empty when nothing matched.
struct Box {
	int32 left = 0;
	int32 top = 0;
	int32 right = -1;
	int32 bottom = -1;

	bool Empty() const { return right < left; }
	bool operator==(const Box& o) const {
		return (Empty() && o.Empty()) || (left == o.left && top == o.top
			&& right == o.right && bottom == o.bottom);
	}
};
std::ostream& operator<<(std::ostream& out, const Box& box);
std::ostream& operator<<(std::ostream& out, const BRect& rect);

// Distinct, saturated icon colours: far from the window's grey in some channel,
// so that a partly covered pixel never passes for the icon.
constexpr uint32 kRed = 0xffff0000;
constexpr uint32 kGreen = 0xff00ff00;
constexpr uint32 kBlue = 0xff0000ff;
constexpr uint32 kYellow = 0xffffff00;
constexpr uint32 kMagenta = 0xffff00ff;

VirtualDesktop::App MakeApp(team_id team, const char* leafName, uint32 colour,
	desktop::LaunchFlags launch = {});

// The colour an icon of `argb` shows on screen: icons pass through the
// 8-bit palette.
uint32 ShownIconColour(uint32 argb);
bool Near(uint32 pixel, uint32 colour, int tolerance = 3);
// The box of the pixels of `frame` near `colour`.
Box ColourBox(const VirtualDesktop::Frame& frame, uint32 colour);
// The pixels fully covered by an icon drawn in a dock item whose frame in the
// dock view starts at (left, top) and whose bounds are size x size.
Box IconBox(float left, float top, float size);
// Pixels in an inclusive box of `frame` that pass `test`.
int CountPixels(const VirtualDesktop::Frame& frame, Box area, bool (*test)(uint32));
bool IsWhite(uint32 pixel);
bool IsDarkBlue(uint32 pixel);
bool IsDark(uint32 pixel);

// Standard output and error of the whole process, for the diagnostic lines.
class OutputCapture {
public:
	void Begin();
	// Restores the streams, echoes what was caught (gtest's own lines too).
	void End();
	const std::string& Out() const { return out; }
	const std::string& Err() const { return err; }

private:
	int savedOut = -1;
	int savedErr = -1;
	FILE* outFile = nullptr;
	FILE* errFile = nullptr;
	std::string out;
	std::string err;
};

class DockTest : public ::testing::Test {
protected:
	static constexpr bigtime_t kIdleTimeout = deadline::Scaled<bigtime_t>(20000000);

	void SetUp() override;
	void TearDown() override;

	void StartDock();
	void StopDock();
	// Returns once the application thread has ended (e.g. after a close).
	bool WaitForAppEnd(bigtime_t timeout);
	void Idle();
	// In the AddressSanitizer build: nothing has leaked so far. Run while the
	// dock is up, when all it keeps for the run is reachable from be_app or
	// kept here (the start-up list); TearDown runs it before the dock quits.
	void ExpectNoLeaks();
	// The dock's models not yet freed, running applications' included; -1
	// in a build without a sanitizer, whose allocator hooks see the frees.
	int32 ModelsAlive();

	void PostToApp(BMessage message);
	void PostToDock(BMessage message);
	void Move(float x, float y);
	void Click();

	// The dock view's child views, counted under the dock window's lock.
	int32 DockViewChildren() const;
	VirtualDesktop::NativeWindow DockWindowState() const;
	VirtualDesktop::NativeWindow PopupWindowState() const;
	// The last frame the dock window presented.
	VirtualDesktop::Frame DockPixels() const;
	VirtualDesktop::Frame PopupPixels() const;
	std::vector<VirtualDesktop::Event> DockEvents(VirtualDesktop::Event::Kind kind) const;
	std::vector<VirtualDesktop::Event> PopupEvents(VirtualDesktop::Event::Kind kind) const;

	RecordingDesktop* vd = nullptr;

private:
	std::thread appThread;
	std::atomic<bool> appEnded{false};
	bool started = false;
};
