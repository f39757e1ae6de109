// The dock through an ordinary day on Xvfb with a real window manager, as a
// black box: a quick flick past the popup, the row changing under an open
// popup, applications that start with the dock, a full row, a long title, an
// application with thousands of windows, bursts of launches and quits, and (on
// Xorg's dummy driver, whose screen RandR can resize) a screen that changes.
// What is asserted is what is seen: the windows' geometry on the root.
#include "DockSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <utility>
#include <vector>

namespace xtest {
namespace {

using Screen = DockSession::Screen;

// The changes of width of the root's windows, as the server reports them to a
// connection of the test's own, from before the dock starts: a run of the
// layout animation changes the bar's width at most five times (four frames
// and the snap to the targets), so the count tells how many runs carried the
// changes out.
class WidthChanges {
public:
	explicit WidthChanges(const std::string& display) : watch(display)
	{
		uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
		xcb_change_window_attributes(watch.Connection(), watch.Root(), XCB_CW_EVENT_MASK, &mask);
		watch.Sync();
	}
	// The bar's changes so far: its own while it was the root's child, and
	// those of the frame a window manager put it in.
	int Of(xcb_window_t bar)
	{
		Drain();
		xcb_window_t frame = watch.TopLevel(bar);
		return changes[bar] + (frame != bar ? changes[frame] : 0);
	}

private:
	void Drain()
	{
		while (xcb_generic_event_t* e = xcb_poll_for_event(watch.Connection())) {
			switch (e->response_type & ~0x80) {
				case XCB_CREATE_NOTIFY: {
					auto* c = reinterpret_cast<xcb_create_notify_event_t*>(e);
					widths[c->window] = c->width;
					break;
				}
				case XCB_CONFIGURE_NOTIFY: {
					auto* c = reinterpret_cast<xcb_configure_notify_event_t*>(e);
					auto known = widths.find(c->window);
					if (known != widths.end() && known->second != c->width)
						changes[c->window]++;
					widths[c->window] = c->width;
					break;
				}
			}
			free(e);
		}
	}

	Display watch;
	std::map<xcb_window_t, int> widths;
	std::map<xcb_window_t, int> changes;
};

class DayTest : public ::testing::TestWithParam<std::string>, protected DockSession {
protected:
	void Start(Screen size, bool resizable = false)
	{
		ASSERT_FALSE(DockPath().empty());
		std::string error;
		ASSERT_TRUE(StartDisplay(GetParam(), size, resizable, 1, &error)) << error;
	}
	void TearDown() override { EndSession(); }

	void StartDock(bool waitForRest = true)
	{
		ASSERT_TRUE(DockSession::StartDock({}, "lsan.supp"));
		if (waitForRest) {
			ASSERT_TRUE(WaitFor([&] { return Bar() != 0 && Resting(); })) << dock->Errors();
		}
	}
	// The bar's pixel width with `icons` icons of `size` at rest.
	static int BarWidth(int icons, int size) { return icons * size + 10 + 1; }
	// The bar at rest with that many icons: the bar slides in empty, and the
	// icons come as the applications' icons are looked up.
	bool WaitForIcons(int icons, int size = 39)
	{
		return WaitFor([&] { return SettledWidth() == BarWidth(icons, size); });
	}
	// The centre of icon `index` of `size` on the bar at rest.
	void PointAtIcon(int index, int size = 39)
	{
		SettledWidth();
		Display::Rect r = BarRect();
		look->MovePointer(r.x + 5 + size * index + size / 2, r.y + 5 + 19);
	}

	// The screen changes through RandR, as when a laptop docks to a monitor.
	void Resize(Screen size)
	{
		std::string mode = std::to_string(size.width) + "x" + std::to_string(size.height);
		std::unique_ptr<Process> xrandr =
			Process::Start({"xrandr", "-d", server->Name(), "-s", mode});
		ASSERT_TRUE(xrandr);
		ASSERT_EQ(xrandr->Wait(), 0) << xrandr->Errors();
		screen = size;
	}

};

TEST_P(DayTest, AQuickUpwardFlickPastThePopupClosesIt)
{
	Start({1024, 768});
	TestClient& app = Client();
	app.Window("first window");
	app.Window("second window");
	StartDock();
	ASSERT_TRUE(WaitForIcons(1)) << SettledWidth();
	PointAtIcon(0);
	ASSERT_TRUE(WaitFor([&] { return PopupShown() && PopupRect().height == 2 * 20 + 1; }));

	// One motion from the icon's centre to 30 rows above the popup.
	Display::Rect p = PopupRect(), b = BarRect();
	look->MovePointer(b.x + 5 + 19, p.y - 30);
	EXPECT_TRUE(WaitFor([&] { return !PopupShown(); })) << "the popup stayed open";

	// Straight up in small steps into it still keeps it.
	PointAtIcon(0);
	ASSERT_TRUE(WaitFor([&] { return PopupShown(); }));
	p = PopupRect();
	for (int y = b.y + 5 + 19; y >= p.y + 10; y -= 3)
		look->MovePointer(b.x + 5 + 19, y);
	// Once the dock has handled the steps, a close would have happened.
	ASSERT_TRUE(SyncDock());
	EXPECT_TRUE(PopupShown());
}

TEST_P(DayTest, AnApplicationStartingUnderAnOpenPopupClosesIt)
{
	Start({1024, 768});
	Client().Window("one");
	Client().Window("two");
	StartDock();
	ASSERT_TRUE(WaitForIcons(2)) << SettledWidth();
	PointAtIcon(1);
	ASSERT_TRUE(WaitFor([&] { return PopupShown(); }));
	Client().Window("three");
	EXPECT_TRUE(WaitFor([&] { return !PopupShown(); }));
	EXPECT_TRUE(WaitForIcons(3)) << SettledWidth();
}

TEST_P(DayTest, ApplicationsStartingWithTheDockAllGetOneIcon)
{
	Start({1280, 800});
	// No pause on either side: the clients' first windows land while the
	// dock reads the roster and builds the first icons.
	StartDock(false);
	for (int i = 0; i < 25; i++)
		Client().Window("early " + std::to_string(i));
	ASSERT_TRUE(WaitFor([&] { return Bar() != 0 && Resting(); })) << dock->Errors();
	EXPECT_TRUE(WaitForIcons(25)) << "bar " << SettledWidth() << " wide for 25 icons\n"
		<< dock->Errors();
}

TEST_P(DayTest, ThirtySixApplicationsFitA1280Screen)
{
	Start({1280, 800});
	StartDock();
	for (int i = 0; i < 36; i++)
		Client().Window("app " + std::to_string(i));
	// (1280 - 2 * 10 - 11) / 36 = 34 pixels an icon.
	ASSERT_TRUE(WaitForIcons(36, 34)) << "bar " << SettledWidth() << "\n" << dock->Errors();
	Display::Rect b = BarRect();
	EXPECT_GE(b.x, 10);
	EXPECT_LE(b.x + b.width, 1280 - 10);
	// Both ends reachable: the first and the last icons open their popups.
	for (int index : {0, 35}) {
		PointAtIcon(index, 34);
		EXPECT_TRUE(WaitFor([&] { return PopupShown(); })) << "icon " << index;
		Display::Rect p = PopupRect();
		EXPECT_GE(p.x, 0);
		EXPECT_LE(p.x + p.width, 1280);
		look->MovePointer(b.x + b.width / 2, 100);
		ASSERT_TRUE(WaitFor([&] { return !PopupShown(); }));
	}
}

TEST_P(DayTest, ALongTitleKeepsThePopupWithinAThirdOfTheScreen)
{
	Start({1600, 900});
	Client().Window(std::string(216, 'w'));
	StartDock();
	ASSERT_TRUE(WaitForIcons(1)) << SettledWidth();
	PointAtIcon(0);
	ASSERT_TRUE(WaitFor([&] { return PopupShown(); }));
	Display::Rect p = PopupRect();
	EXPECT_LE(p.width, 1600 / 3 + 1);
	EXPECT_GE(p.x, 0);
	EXPECT_LE(p.x + p.width, 1600);
	EXPECT_EQ(p.y + p.height, RestTop() + 3 + 1);
}

// A hundred rather than the thousands of the report: a window manager takes
// minutes to manage 3,000 windows on Xvfb (30 s for 300 under openbox). The
// dock's side of 3,000 is covered on the virtual desktop.
TEST_P(DayTest, AHundredWindowsKeepThePopupOnTheScreen)
{
	Start({1024, 768});
	TestClient& app = Client();
	ASSERT_EQ(app.Command("windows 100 many"), "ok");
	StartDock();
	ASSERT_TRUE(WaitForIcons(1)) << SettledWidth();
	PointAtIcon(0);
	ASSERT_TRUE(WaitFor([&] { return PopupShown(); }));
	// 35 rows of 20 above the popup's bottom at 710: the top at 10.
	ASSERT_TRUE(WaitFor([&] { return PopupRect().height == 35 * 20 + 1; }))
		<< PopupRect().height;
	Display::Rect p = PopupRect();
	EXPECT_EQ(p.y, RestTop() + 3 - 35 * 20);
	EXPECT_GE(p.y, 0);
	EXPECT_LE(p.x + p.width, 1024);
}

TEST_P(DayTest, TheBarAndItsSensorFollowTheScreenWhenItChanges)
{
	Start({1280, 800}, true);
	Client().Window("only window");
	StartDock();
	ASSERT_TRUE(WaitForIcons(1)) << SettledWidth();
	ASSERT_TRUE(Centred());

	// Shrinking under an open popup: the popup closes, the bar rests at the
	// new bottom centre.
	PointAtIcon(0);
	ASSERT_TRUE(WaitFor([&] { return PopupShown(); }));
	ASSERT_NO_FATAL_FAILURE(Resize({1024, 768}));
	EXPECT_TRUE(WaitFor([&] { return !PopupShown(); }));
	EXPECT_TRUE(WaitFor([&] { return Resting() && Centred(); }))
		<< BarRect().x << "," << BarRect().y << " " << BarRect().width;

	// Growing while the bar is away: it stays away, and the new bottom row
	// near the new centre brings it back, where the old one no longer does.
	PointAtIcon(0);
	ASSERT_TRUE(WaitFor([&] { return PopupShown(); }));
	look->Click();
	ASSERT_TRUE(WaitFor([&] { return Away(); }));
	ASSERT_NO_FATAL_FAILURE(Resize({1600, 900}));
	// Away on the new screen: below its bottom edge, not the old one's.
	ASSERT_TRUE(WaitFor([&] { return Away(); }))
		<< BarRect().x << "," << BarRect().y << " " << BarRect().width;
	look->MovePointer(511, 700);
	look->MovePointer(511, 767);   // the old screen's sensor spot
	// Once the dock has handled the movement, a slide would have run.
	ASSERT_TRUE(SyncDock());
	EXPECT_TRUE(Away());
	look->MovePointer(799, 800);
	look->MovePointer(799, 899);
	EXPECT_TRUE(WaitFor([&] { return Resting() && Centred(); }))
		<< BarRect().x << "," << BarRect().y << " " << BarRect().width;
}

// The bar's final shape comes in a few runs of the animation, not in one run
// for each application: 58 applications took 12 s to settle when every one
// glided in alone.
TEST_P(DayTest, FiftyEightApplicationsAtStartSettleInAFewRuns)
{
	Start({2560, 1440});
	for (int i = 0; i < 58; i++)
		Client().Window("app " + std::to_string(i));
	ASSERT_TRUE(WaitFor([&] {
		return look->Cardinals(look->Root(), "_NET_CLIENT_LIST").size() == 58;
	}));
	WidthChanges changes(server->Name());
	StartDock(false);
	ASSERT_TRUE(WaitForIcons(58)) << "bar " << SettledWidth() << "\n" << dock->Errors();
	int count = changes.Of(Bar());
	std::cout << "58 applications at start: " << count << " width changes\n";
	// One run per application is 290; one per four is still a fault.
	EXPECT_LE(count, 58 * 5 / 4);
}

// Forty windows flashed by one client leave no trace; forty clients that map
// their windows at once, then quit at once: each burst is carried out by a
// few runs, and a single launch still glides frame by frame.
TEST_P(DayTest, BurstsOfLaunchesAndQuitsSettleInAFewRuns)
{
	Start({1920, 1080});
	WidthChanges changes(server->Name());
	StartDock();
	int before = changes.Of(Bar());
	// The report's burst: one client maps and destroys forty windows at once.
	// Whether or not any is read before it goes, the bar shows nothing of
	// them, so the next client's launch is its only glide.
	ASSERT_EQ(Client().Command("flash 40 flash"), "ok");
	Client().Window("alone");
	ASSERT_TRUE(WaitForIcons(1)) << SettledWidth();
	EXPECT_EQ(changes.Of(Bar()) - before, 5) << "a single launch: four frames and the snap";

	constexpr int kBurst = 40;
	std::vector<std::pair<TestClient*, xcb_window_t>> burst;
	for (int i = 0; i < kBurst; i++) {
		TestClient& client = Client();
		xcb_window_t w = client.Create("burst " + std::to_string(i));
		ASSERT_NE(w, 0u);
		burst.push_back({&client, w});
	}
	before = changes.Of(Bar());
	for (auto& [client, w] : burst)
		ASSERT_TRUE(client->Proc().WriteLine("map " + Hex(w)));
	for (auto& [client, w] : burst) {
		std::string answer;
		ASSERT_TRUE(client->Proc().ReadLine(&answer));
		ASSERT_EQ(answer, "ok");
	}
	ASSERT_TRUE(WaitForIcons(1 + kBurst)) << "bar " << SettledWidth() << "\n" << dock->Errors();
	int launches = changes.Of(Bar()) - before;

	before = changes.Of(Bar());
	for (auto& [client, w] : burst)
		ASSERT_TRUE(client->Proc().WriteLine("quit"));
	for (auto& [client, w] : burst)
		client->Proc().Wait();
	ASSERT_TRUE(WaitForIcons(1)) << "bar " << SettledWidth() << "\n" << dock->Errors();
	int quits = changes.Of(Bar()) - before;
	std::cout << kBurst << " launches: " << launches << " width changes; " << kBurst
			  << " quits: " << quits << "\n";
	// One run per change is 200 each way.
	EXPECT_LE(launches, kBurst * 5 / 4);
	EXPECT_LE(quits, kBurst * 5 / 4);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, DayTest, ::testing::Values("openbox", "xfwm4"));

}  // namespace
}  // namespace xtest
