// The virtual desktop on its own: its scripting and records, hit tests,
// stacking among our windows, and its checks (faults, leaks). What every
// desktop does (pixels where the kit puts windows, pointer input, watchers,
// the roster) is in tests/contract.
#include "AppDefs.h"
#include "Deadline.h"
#include "RecordingSinks.h"
#include "VirtualDesktop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using desktop::PointerEvent;
using desktop::VirtualDesktop;
using desktop::WindowHandle;
using desktop::WindowKind;

// The parts of a PointerEvent the tests compare. With equality and printing defined, a whole
// sequence of events can be checked in one EXPECT_EQ.
struct Heard {
	PointerEvent::Kind kind;
	BPoint screen;
	// False on a movement that tells the window the pointer has left it.
	bool overWindow;
	uint32 buttons;
	bool operator==(const Heard& o) const
	{
		return kind == o.kind && screen == o.screen && overWindow == o.overWindow
			&& buttons == o.buttons;
	}
};

// Found by gtest when a comparison fails. It has to stay in the same namespace as Heard for that.
std::ostream& operator<<(std::ostream& out, const Heard& h)
{
	return out << "{" << h.kind << " " << h.screen.x << "," << h.screen.y << " "
		<< (h.overWindow ? "over" : "not-over") << " " << h.buttons << "}";
}

// What a sink heard since the last look, comparable as a whole.
class Sink : public recording::Window {
public:
	// Taking also empties the record, so tests call it just to discard what came before. The base
	// class's Take is named in full because this one hides it.
	std::vector<Heard> Take()
	{
		std::vector<Heard> heard;
		for (const PointerEvent& e : recording::Window::Take())
			heard.push_back({e.kind, e.screen, e.overWindow, e.buttons});
		return heard;
	}
};

// The roster's notices as lines, in order.
std::vector<std::string> Lines(recording::Roster& roster)
{
	std::vector<std::string> lines;
	for (const recording::Notice& n : roster.Notices()) {
		// A kind other than 'L' or 'Q' reads as "activated". A notice without a signature leaves a
		// space at the end of its line.
		const char* what = n.kind == 'L' ? "launched" : n.kind == 'Q' ? "quit" : "activated";
		lines.push_back(std::string(what) + " " + std::to_string(n.team) + " " + n.signature);
	}
	return lines;
}

// The frame is passed on untouched, inverted ones included, as several tests need exactly those.
desktop::WindowSpec Request(const char* title, BRect frame)
{
	return desktop::WindowSpec{title, frame, desktop::WindowLook::kBordered,
		desktop::WindowFeel::kFloatingAll, {}};
}

Heard Moved(float x, float y, bool over, uint32 buttons = 0)
{
	return {PointerEvent::kMoved, BPoint(x, y), over, buttons};
}

// Fields not set here keep their defaults; the icon test changes them on the returned value.
VirtualDesktop::App App(team_id team, const char* leaf, const char* signature)
{
	VirtualDesktop::App app;
	app.team = team;
	app.leafName = leaf;
	app.signature = signature;
	return app;
}

}  // namespace

TEST(VirtualDesktop, WindowsStartHiddenWithHandlesFromOne)
{
	VirtualDesktop virt;
	Sink sink;
	WindowHandle a = virt.CreateWindow(Request("a", BRect(0, 0, 9, 9)), &sink);
	// An inverted frame is accepted and recorded as given, not put in order.
	WindowHandle b = virt.CreateWindow(Request("b", BRect(5, 5, 1, 1)), &sink);
	EXPECT_EQ(a, 1u);
	EXPECT_EQ(b, 2u);
	auto windows = virt.Windows();
	ASSERT_EQ(windows.size(), 2u);
	EXPECT_FALSE(windows[0].shown);
	EXPECT_EQ(windows[0].title, "a");
	EXPECT_EQ(windows[1].frame, BRect(5, 5, 1, 1));
	EXPECT_EQ(windows[0].feel, desktop::WindowFeel::kFloatingAll);
	// Leaks counts windows created and not yet destroyed. Both are still hidden, so being shown
	// plays no part.
	EXPECT_EQ(virt.Leaks(), 2);
	virt.ShowWindow(a);
	virt.SetWindowFrame(a, BRect(1, 2, 3, 4));
	virt.HideWindow(a);
	virt.DestroyWindow(a);
	virt.DestroyWindow(b);
	EXPECT_EQ(virt.Leaks(), 0);
	std::vector<VirtualDesktop::Event::Kind> kinds;
	for (const auto& e : virt.History(a))
		kinds.push_back(e.kind);
	using E = VirtualDesktop::Event;
	EXPECT_EQ(kinds, (std::vector<E::Kind>{E::kCreated, E::kShown, E::kFrame, E::kHidden,
		E::kDestroyed}));
	EXPECT_EQ(virt.History(a)[2].frame, BRect(1, 2, 3, 4));
	// Five events for `a`, and a creation and a destruction for `b`.
	EXPECT_EQ(virt.History().size(), 7u);
	EXPECT_TRUE(virt.Faults().empty());
	bigtime_t last = 0;
	for (const auto& e : virt.History()) {
		// Equal times are allowed, since two events may fall within the same microsecond.
		EXPECT_GE(e.when, last);
		last = e.when;
	}
}

TEST(VirtualDesktop, UseOfAGoneOrUnknownWindowIsAFault)
{
	VirtualDesktop virt;
	Sink sink;
	WindowHandle a = virt.CreateWindow(Request("a", BRect(0, 0, 9, 9)), &sink);
	virt.DestroyWindow(a);
	uint32 pixel = 0;
	// Eight calls on the destroyed handle and one on a handle never given out: nine faults, in the
	// order of the calls. Each is recorded and otherwise ignored.
	virt.ShowWindow(a);
	virt.HideWindow(a);
	virt.SetWindowFrame(a, BRect());
	virt.SetWindowFeel(a, desktop::WindowFeel::kNormal, {});
	virt.PresentFrame(a, BRect(0, 0, 0, 0), &pixel, 1, 1, 4);
	virt.WatchPointer(a, true);
	virt.DestroyWindow(a);
	virt.Close(a);
	virt.ShowWindow(77);
	auto faults = virt.Faults();
	ASSERT_EQ(faults.size(), 9u);
	EXPECT_NE(faults[0].find("destroyed"), std::string::npos) << faults[0];
	EXPECT_NE(faults[8].find("unknown"), std::string::npos) << faults[8];
	EXPECT_EQ(virt.History(a).size(), 2u);   // created, destroyed: nothing else
	// The second destroy must not be counted, or the balance would fall below zero.
	EXPECT_EQ(virt.Leaks(), 0);
}

TEST(VirtualDesktop, HitTestCoversAtLeastOnePixel)
{
	VirtualDesktop virt;
	Sink sink;
	// A window covers floor(right - left) + 1 pixels from its truncated left edge, and at least
	// one. For 0.5 to 2.25 that is two pixels from 0, so 1.9 hits and 2.0 misses.
	struct Case { BRect frame; BPoint p; bool hit; } cases[] = {
		{BRect(0, 0, 39, 39), BPoint(39, 39), true},
		{BRect(0, 0, 39, 39), BPoint(39.5f, 0), true},   // floor(39) + 1 = 40 pixels
		{BRect(0, 0, 39, 39), BPoint(40, 0), false},
		{BRect(10, 10, 10, 10), BPoint(10.9f, 10), true},
		{BRect(10, 10, 10, 10), BPoint(11, 10), false},
		{BRect(10, 10, 0, 0), BPoint(10, 10), true},      // inverted: one pixel at left, top
		{BRect(10, 10, 0, 0), BPoint(9, 10), false},
		{BRect(10, 10, 0, 0), BPoint(11, 11), false},
		// As on X11 and Wayland: the left edge truncated, floor(1.75) + 1 = 2 pixels.
		{BRect(0.5f, 0, 2.25f, 0), BPoint(0.2f, 0), true},
		{BRect(0.5f, 0, 2.25f, 0), BPoint(1.9f, 0), true},
		{BRect(0.5f, 0, 2.25f, 0), BPoint(2.0f, 0), false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.frame.left << "," << c.frame.right << " at "
			<< c.p.x << "," << c.p.y);
		WindowHandle w = virt.CreateWindow(Request("w", c.frame), &sink);
		virt.ShowWindow(w);
		virt.MovePointer(c.p.x, c.p.y);
		virt.PressButton();
		virt.ReleaseButton();
		auto heard = sink.Take();
		// A hit is heard three times: the movement, the press and the release. A miss is silent,
		// as the pointer was never over the window and so does not leave it either.
		EXPECT_EQ(heard.size(), c.hit ? 3u : 0u);
		virt.DestroyWindow(w);
		// Park the pointer outside all the frames, so that the next case does not begin with it
		// already over the new window, then discard whatever was heard.
		virt.MovePointer(-100, -100);
		sink.Take();
	}
}

TEST(VirtualDesktop, PointerEntersLeavesAndFollowsTheTopmost)
{
	VirtualDesktop virt;
	Sink a, b;
	WindowHandle wa = virt.CreateWindow(Request("a", BRect(0, 0, 99, 99)), &a);
	WindowHandle wb = virt.CreateWindow(Request("b", BRect(50, 50, 149, 149)), &b);
	virt.ShowWindow(wb);
	// Showing puts a window in front, so the order of the two calls sets the stacking, not the
	// order of creation.
	virt.ShowWindow(wa);   // a in front
	virt.MovePointer(60, 60);
	EXPECT_EQ(a.Take(), (std::vector<Heard>{Moved(60, 60, true)}));
	EXPECT_TRUE(b.Take().empty());
	// Showing a window already shown raises it. The change is noticed at the next movement, when
	// `a` hears the leave and `b` the entry, both with the same new point.
	virt.ShowWindow(wb);   // b raised
	virt.MovePointer(61, 61);
	EXPECT_EQ(a.Take(), (std::vector<Heard>{Moved(61, 61, false)}));   // the leave
	EXPECT_EQ(b.Take(), (std::vector<Heard>{Moved(61, 61, true)}));
	// The frame 50 to 149 covers 100 pixels, so it reaches up to 150 without including it, and
	// 149.5 is still inside.
	virt.MovePointer(149.5f, 100);
	EXPECT_EQ(b.Take(), (std::vector<Heard>{Moved(149.5f, 100, true)}));
	virt.MovePointer(150, 100);   // out through the right edge: the first point outside
	EXPECT_EQ(b.Take(), (std::vector<Heard>{Moved(150, 100, false)}));
	virt.MovePointer(151, 100);
	EXPECT_TRUE(b.Take().empty());
	EXPECT_TRUE(a.Take().empty());
	virt.HideWindow(wb);
	// With `b` hidden, the window beneath it at this point hears the movement.
	virt.MovePointer(60, 60);
	EXPECT_EQ(a.Take(), (std::vector<Heard>{Moved(60, 60, true)}));
	EXPECT_TRUE(b.Take().empty());
	EXPECT_EQ(virt.Pointer(), BPoint(60, 60));
	virt.DestroyWindow(wa);
	virt.MovePointer(200, 200);   // the window left has gone: nothing for anyone
	EXPECT_TRUE(a.Take().empty());
	virt.DestroyWindow(wb);
}

TEST(VirtualDesktop, ButtonsGoToTheTopmostUnderThePointer)
{
	VirtualDesktop virt;
	Sink a, b;
	WindowHandle wa = virt.CreateWindow(Request("a", BRect(0, 0, 99, 99)), &a);
	WindowHandle wb = virt.CreateWindow(Request("b", BRect(0, 0, 99, 99)), &b);
	virt.ShowWindow(wa);
	virt.ShowWindow(wb);
	virt.MovePointer(10, 20);
	// Discard the entry, so that the next look holds the click alone.
	b.Take();
	virt.Click();
	// `buttons` is the state after the event: 1 once pressed, 0 once released.
	EXPECT_EQ(b.Take(), (std::vector<Heard>{
		{PointerEvent::kButtonDown, BPoint(10, 20), true, 1},
		{PointerEvent::kButtonUp, BPoint(10, 20), true, 0}}));
	EXPECT_TRUE(a.Take().empty());
	virt.PressButton();
	virt.MovePointer(11, 20);
	EXPECT_EQ(b.Take().back(), Moved(11, 20, true, 1));
	// A held button does not tie the pointer to the window. It hears the leave, with the button
	// still down, and then nothing of the release.
	virt.MovePointer(500, 500);
	virt.ReleaseButton();   // over nothing: nobody hears it
	EXPECT_EQ(b.Take(), (std::vector<Heard>{Moved(500, 500, false, 1)}));
	// Close only asks: the sink counts the request, and the window lives on until DestroyWindow.
	virt.Close(wa);
	EXPECT_EQ(a.closes, 1);
	virt.DestroyWindow(wa);
	virt.DestroyWindow(wb);
}

TEST(VirtualDesktop, PresentsCopyRowsByStride)
{
	VirtualDesktop virt;
	Sink sink;
	WindowHandle w = virt.CreateWindow(Request("w", BRect(0, 0, 2, 1)), &sink);
	// 3 x 2 pixels in rows of 5 pixels (20 bytes): the padding is not copied.
	std::vector<uint32> pixels = {1, 2, 3, 0xdead, 0xdead, 4, 5, 6, 0xdead, 0xdead};
	// The last argument is the length of a row in bytes: 5 pixels of 4 bytes, so the second row
	// starts at pixels[5], which holds 4.
	virt.PresentFrame(w, BRect(0, 0, 2, 1), pixels.data(), 3, 2, 20);
	pixels[0] = 99;   // copied before the call returned
	VirtualDesktop::NativeWindow native;
	ASSERT_TRUE(virt.FindWindow("w", &native));
	EXPECT_EQ(native.presents, 1);
	EXPECT_EQ(native.last.pixels, (std::vector<uint32>{1, 2, 3, 4, 5, 6}));
	EXPECT_EQ(native.last.Pixel(2, 1), 6u);
	// Points outside the image read as 0. Without a check on x, (3, 0) would run on into the next
	// row and give 4.
	for (auto [x, y] : {std::pair{3, 0}, {0, 2}, {-1, 0}, {0, -1}})
		EXPECT_EQ(native.last.Pixel(x, y), 0u);
	// The frame need not lie where the window is; it is kept as given. The pixel is now 99, the
	// value changed after the first present.
	virt.PresentFrame(w, BRect(10, 10, 10, 10), pixels.data(), 1, 1, 4);
	virt.DestroyWindow(w);
	auto presented = virt.Presented(w);   // kept after the window has gone
	ASSERT_EQ(presented.size(), 2u);
	EXPECT_EQ(presented[0].Pixel(0, 0), 1u);
	EXPECT_EQ(presented[1].frame, BRect(10, 10, 10, 10));
	EXPECT_EQ(presented[1].Pixel(0, 0), 99u);
	virt.ClearRecords();
	EXPECT_TRUE(virt.Presented(w).empty());
	EXPECT_TRUE(virt.History().empty());
	// Clearing the records also forgets the destroyed window, so its title is no longer found.
	EXPECT_FALSE(virt.FindWindow("w", nullptr));
	EXPECT_TRUE(virt.Faults().empty());
}

TEST(VirtualDesktop, KeepsTheLast4096Presents)
{
	VirtualDesktop virt;
	Sink sink;
	WindowHandle w = virt.CreateWindow(Request("w", BRect(0, 0, 0, 0)), &sink);
	// Each present carries its own number as its one pixel. Of 0 to 4099 the first four are
	// dropped, which leaves 4 at the front and 4099 at the back.
	for (uint32 i = 0; i < 4100; i++)
		virt.PresentFrame(w, BRect(0, 0, 0, 0), &i, 1, 1, 4);
	auto presented = virt.Presented(w);
	ASSERT_EQ(presented.size(), 4096u);
	EXPECT_EQ(presented.front().Pixel(0, 0), 4u);
	EXPECT_EQ(presented.back().Pixel(0, 0), 4099u);
	VirtualDesktop::NativeWindow native;
	virt.FindWindow("w", &native);
	// The counter goes on past the limit; only the kept images are bounded.
	EXPECT_EQ(native.presents, 4100);
	virt.DestroyWindow(w);
}

TEST(VirtualDesktop, RosterNoticesAndRecords)
{
	VirtualDesktop virt;
	recording::Roster roster;
	virt.AddApp(App(10, "Tracker", "application/x-vnd.Be-TRAK"));
	virt.SetRosterSink(&roster);
	// AddApp puts a team on the list without a notice, even with a sink in place. LaunchApp does
	// the same and announces it.
	virt.AddApp(App(11, "Deskbar", "application/x-vnd.Be-TSKB"));
	virt.LaunchApp(App(12, "Terminal", "application/x-vnd.Haiku-Terminal"));
	virt.ActivateApp(12);
	virt.QuitApp(11);
	// SendNotice sends the message and leaves the list alone: team 10 is announced as quit yet
	// still listed below.
	virt.SendNotice(B_SOME_APP_QUIT, 10);
	// A team not on the list can be announced too, with an empty signature.
	virt.SendNotice(B_SOME_APP_LAUNCHED, 99);
	virt.SendNotice(B_QUIT_REQUESTED, 10);
	EXPECT_EQ(Lines(roster), (std::vector<std::string>{
		"launched 12 application/x-vnd.Haiku-Terminal",
		"activated 12 application/x-vnd.Haiku-Terminal",
		"quit 11 application/x-vnd.Be-TSKB",
		"quit 10 application/x-vnd.Be-TRAK",
		"launched 99 "}));
	EXPECT_EQ(virt.Faults().size(), 1u);   // the unknown notice code
	EXPECT_EQ(virt.Teams(), (std::vector<team_id>{10, 12}));

	desktop::AppRecord record;
	ASSERT_TRUE(virt.GetApp(12, &record));
	EXPECT_EQ(record.team, 12);
	// The main thread and the port simply take the team's number, and the ref is built from device
	// 1, the team as directory and the leaf name.
	EXPECT_EQ(record.thread, 12);
	EXPECT_EQ(record.port, 12);
	EXPECT_EQ(record.signature, "application/x-vnd.Haiku-Terminal");
	EXPECT_EQ(record.ref, entry_ref(1, 12, "Terminal"));
	EXPECT_FALSE(virt.GetApp(11, &record));
	EXPECT_FALSE(virt.GetApp(99, &record));

	// Without a sink, launches still change the list but tell nobody, so the old sink stays at
	// five notices.
	virt.SetRosterSink(nullptr);
	virt.LaunchApp(App(13, "StyledEdit", "application/x-vnd.Haiku-StyledEdit"));
	EXPECT_EQ(roster.Notices().size(), 5u);
	EXPECT_EQ(virt.Teams(), (std::vector<team_id>{10, 12, 13}));
}

TEST(VirtualDesktop, IconsOfAppsAlsoAfterTheyQuit)
{
	VirtualDesktop virt;
	VirtualDesktop::App plain = App(20, "Plain", "x/plain");
	// An app with a colour and no image of its own gets a 32 x 32 icon filled with that colour.
	plain.iconColour = 0xff112233;
	VirtualDesktop::App own = App(21, "Own", "x/own");
	own.icon = {2, 1, {0xff000001, 0xff000002}};
	VirtualDesktop::App none = App(22, "None", "x/none");
	none.hasIcon = false;
	for (const auto& app : {plain, own, none})
		virt.AddApp(app);
	// Team 20 has gone from the roster, but its icon must still be found by its ref.
	virt.QuitApp(20);
	desktop::Icon icon;
	ASSERT_TRUE(virt.AppIcon(entry_ref(1, 20, "Plain"), &icon));
	EXPECT_EQ(icon.width, 32);
	EXPECT_EQ(icon.height, 32);
	EXPECT_EQ(icon.pixels, std::vector<uint32>(32 * 32, 0xff112233));
	ASSERT_TRUE(virt.AppIcon(entry_ref(1, 21, "Own"), &icon));
	EXPECT_EQ(icon.width, 2);
	EXPECT_EQ(icon.pixels, (std::vector<uint32>{0xff000001, 0xff000002}));
	// An app marked as having no icon and a ref nobody owns give the same answer: false.
	EXPECT_FALSE(virt.AppIcon(entry_ref(1, 22, "None"), &icon));
	EXPECT_FALSE(virt.AppIcon(entry_ref(1, 23, "Nobody"), &icon));
}

TEST(VirtualDesktop, WindowServerTokensRecordsAndActions)
{
	VirtualDesktop virt;
	virt.SetWindows(5, {{101, WindowKind::kNormal, 0, false, "one"},
		{102, WindowKind::kFullScreen, -1, true, "two"}});
	// Token 150 is listed by WindowTokens but has no record, so GetWindow fails for it, as when a
	// window closes between the two calls.
	virt.SetMissingTokens(5, {150});
	virt.SetWindows(6, {{201, WindowKind::kNormal, 0, false, "<b>x</b>"}});
	EXPECT_EQ(virt.WindowTokens(5), (std::vector<int32>{101, 102, 150}));
	EXPECT_TRUE(virt.WindowTokens(7).empty());
	desktop::WindowRecord record;
	ASSERT_TRUE(virt.GetWindow(102, &record));
	EXPECT_EQ(record.id, 102);
	EXPECT_EQ(record.team, 5);
	EXPECT_EQ(record.kind, WindowKind::kFullScreen);
	EXPECT_EQ(record.showLevel, -1);
	EXPECT_TRUE(record.minimised);
	EXPECT_EQ(record.title, "two");
	EXPECT_EQ(record.left, 0);
	EXPECT_FALSE(virt.GetWindow(150, &record));
	// SetWindows replaces the team's windows as a whole, so 101 and 102 go. The missing tokens are
	// kept apart: 150 stays and comes after the real ones.
	virt.SetWindows(5, {{103, WindowKind::kNormal, 0, false, "three"}});
	EXPECT_EQ(virt.WindowTokens(5), (std::vector<int32>{103, 150}));
	EXPECT_FALSE(virt.GetWindow(101, &record));
	virt.BringWindowToFront(201);
	virt.BringTeamToFront(6);
	// Both kinds of request go into one list in the order made. `id` is a window token or a team,
	// depending on `kind`.
	auto actions = virt.Actions();
	ASSERT_EQ(actions.size(), 2u);
	EXPECT_EQ(actions[0].kind, VirtualDesktop::Action::kBringWindow);
	EXPECT_EQ(actions[0].id, 201);
	EXPECT_EQ(actions[1].kind, VirtualDesktop::Action::kBringTeam);
	EXPECT_EQ(actions[1].id, 6);
}

// The shared contract holds the windows to it; here the missing tokens too,
// and a team number used again.
TEST(VirtualDesktop, AQuitTeamTakesItsWindowsAndTokens)
{
	VirtualDesktop virt;
	virt.LaunchApp(App(5, "Pe", "application/x-vnd.Pe"));
	virt.LaunchApp(App(6, "Mail", "application/x-vnd.Mail"));
	virt.SetWindows(5, {{101, WindowKind::kNormal, 0, false, "one"}});
	virt.SetMissingTokens(5, {150});
	virt.SetWindows(6, {{201, WindowKind::kNormal, 0, false, "stays"}});
	virt.QuitApp(5);
	desktop::WindowRecord record;
	EXPECT_TRUE(virt.WindowTokens(5).empty());
	EXPECT_FALSE(virt.GetWindow(101, &record));
	EXPECT_EQ(virt.WindowTokens(6), (std::vector<int32>{201}));
	// The number comes back with nothing attached: neither window 101 nor the missing token 150
	// may reappear.
	virt.LaunchApp(App(5, "Pe", "application/x-vnd.Pe"));
	EXPECT_TRUE(virt.WindowTokens(5).empty());
}

TEST(VirtualDesktop, MainScreen)
{
	VirtualDesktop virt;
	// Edges are inclusive, so the default screen is 1024 x 768.
	EXPECT_EQ(virt.MainScreenFrame(), BRect(0, 0, 1023, 767));
	virt.SetMainScreen(BRect(0, 0, 799, 599));
	EXPECT_EQ(virt.MainScreenFrame(), BRect(0, 0, 799, 599));
}

// A sink that reads the desktop back proves no state mutex is held while it
// runs; a sink that checks a flag set after DestroyWindow returns proves it
// is never called afterwards.
TEST(VirtualDesktop, NoSinkCallAfterDestroyAndNoneUnderTheStateMutex)
{
	// `late` counts calls that arrive once `destroyed` is set, and `calls` tells the test when the
	// mover is well under way.
	struct Checking : desktop::WindowSink {
		VirtualDesktop* virt = nullptr;
		std::atomic<bool> destroyed{false};
		std::atomic<int> late{0};
		std::atomic<int> calls{0};
		std::mutex mutex;
		std::condition_variable called;
		void Pointer(const PointerEvent&) override
		{
			if (destroyed)
				late++;
			{
				std::lock_guard<std::mutex> lock(mutex);
				// Raised under the mutex although it is atomic. Otherwise the count could change
				// between the waiter's check and its sleep, and the wake-up would be missed.
				calls++;
			}
			called.notify_all();
			// Reads the desktop back from within the call. If the state mutex were held around it,
			// this would lock up.
			virt->Leaks();
		}
		// Returns false if the count is not reached within the scaled time limit, so a stalled
		// mover fails the check instead of hanging the test.
		bool WaitForCalls(int count)
		{
			std::unique_lock<std::mutex> lock(mutex);
			return called.wait_for(lock, std::chrono::seconds(deadline::Scaled(10)),
				[&] { return calls >= count; });
		}
		void CloseRequested() override {}
		void Exposed() override {}
	};
	// The outcome depends on how the two threads happen to interleave, so the race is run many
	// times, each with a new desktop and sink.
	for (int round = 0; round < 50; round++) {
		VirtualDesktop virt;
		Checking sink;
		sink.virt = &virt;
		WindowHandle w = virt.CreateWindow(Request("w", BRect(0, 0, 99, 99)), &sink);
		virt.ShowWindow(w);
		virt.WatchPointer(w, true);
		std::atomic<bool> stop{false};
		std::atomic<bool> destroying{false};
		// Once the destroy is on its way, a bounded number of moves more: they
		// race it, but cannot keep it off the delivery mutex for ever: the
		// mutex is not fair, and on two busy cores an endless mover kept
		// the destroy waiting until the test timed out.
		constexpr int kMovesDuringDestroy = 2000;
		std::thread mover([&] {
			for (int i = 0, after = 0; !stop && after < kMovesDuringDestroy; i++) {
				// x sweeps 0 to 199 over a window 100 wide, so the pointer keeps crossing its
				// right edge while the destroy is under way.
				virt.MovePointer(float(i % 200), 50);
				if (destroying)
					after++;
			}
		});
		// Waited for, not spun for: on two busy cores a spinning test thread
		// starved the mover it waited for.
		EXPECT_TRUE(sink.WaitForCalls(20));
		// Set before the destroy, as it starts the mover's countdown.
		destroying = true;
		virt.DestroyWindow(w);
		// Set only after DestroyWindow has returned: a call still running during the destroy is
		// allowed, one that begins later is not.
		sink.destroyed = true;
		// Let the mover run on against the destroyed window, so that a wrong late call has a
		// chance to happen.
		for (int i = 0; i < 100; i++)
			std::this_thread::yield();
		stop = true;
		// Joined before `late` is read and before the desktop, the sink and the flags go out of
		// scope, since the mover uses them by reference.
		mover.join();
		EXPECT_EQ(sink.late, 0);
	}
}

TEST(VirtualDesktop, DestructorDropsLiveWindows)
{
	// Declared before the desktop, so that it is still alive when the desktop goes with a window
	// open.
	Sink sink;
	auto virt = std::make_unique<VirtualDesktop>();
	virt->ShowWindow(virt->CreateWindow(Request("left open", BRect(0, 0, 9, 9)), &sink));
	EXPECT_EQ(virt->Leaks(), 1);
	virt.reset();
	SUCCEED();
}

TEST(VirtualDesktop, KeysGoToTheHolderElseToTheFocusedApplication)
{
	VirtualDesktop virt;
	recording::Window sink;
	WindowHandle bar = virt.CreateWindow(Request("bar", BRect(0, 0, 99, 49)), &sink);
	virt.ShowWindow(bar);
	// Nobody holds the keyboard, so the text goes to the focused application, whose keys are
	// recorded in FocusKeys.
	virt.TypeText("x");
	ASSERT_EQ(virt.TakeKeyboard(bar), B_OK);
	EXPECT_EQ(virt.KeyboardHolder(), bar);
	virt.PressKey(desktop::KeyEvent::kLeft);
	ASSERT_EQ(virt.ReleaseKeyboard(bar), B_OK);
	// Handles start at one, so 0 can stand for no holder.
	EXPECT_EQ(virt.KeyboardHolder(), WindowHandle(0));
	virt.TypeText("y");
	// The left arrow pressed in between went to the holder and is not among these.
	ASSERT_EQ(virt.FocusKeys().size(), 2u);
	EXPECT_EQ(virt.FocusKeys()[0].text, "x");
	EXPECT_EQ(virt.FocusKeys()[1].text, "y");
	ASSERT_EQ(sink.Keys().size(), 1u);
	EXPECT_EQ(sink.Keys()[0].key, desktop::KeyEvent::kLeft);

	// Another client's grab takes it from the holder (told once) and keeps
	// every key from everyone until it lets go.
	ASSERT_EQ(virt.TakeKeyboard(bar), B_OK);
	virt.GrabKeyboardElsewhere(true);
	EXPECT_EQ(sink.keyboardLost, 1);
	EXPECT_EQ(virt.KeyboardHolder(), WindowHandle(0));
	virt.TypeText("z");
	// Both counts are unchanged: "z" reached neither the focused application nor the former
	// holder.
	EXPECT_EQ(virt.FocusKeys().size(), 2u);
	EXPECT_EQ(sink.Keys().size(), 1u);
	EXPECT_EQ(virt.TakeKeyboard(bar), B_BUSY);
	virt.GrabKeyboardElsewhere(false);
	// The end of the other grab does not give the keyboard back by itself; the window has to take
	// it again.
	EXPECT_EQ(virt.TakeKeyboard(bar), B_OK);
	EXPECT_EQ(sink.keyboardLost, 1);

	// Destroyed while holding: given back silently.
	virt.DestroyWindow(bar);
	EXPECT_EQ(virt.KeyboardHolder(), WindowHandle(0));
	EXPECT_EQ(sink.keyboardLost, 1);
	virt.ClearRecords();
	EXPECT_TRUE(virt.FocusKeys().empty());
	EXPECT_TRUE(virt.Faults().empty());
}
