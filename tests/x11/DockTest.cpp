// The dock end to end on Xvfb with a real window manager, as a black box:
// its windows' geometry and stacking, the active window, and its diagnostic
// lines, with real X clients and the pointer driven through XTest.
#include "Harness.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace xtest {
namespace {

const int kScreenWidth = 1024;
const int kScreenHeight = 768;
const int kRestTop = kScreenHeight - 1 - 60;   // the bar's top edge when shown

class DockTest : public ::testing::TestWithParam<std::string> {
protected:
	void SetUp() override
	{
		ASSERT_FALSE(DockPath().empty());
		server = XServer::Start(kScreenWidth, kScreenHeight);
		ASSERT_TRUE(server);
		wm = StartWindowManager(GetParam(), server->Name());
		ASSERT_TRUE(wm);
		look = std::make_unique<Display>(server->Name());
		ASSERT_TRUE(look->Ok());
	}
	void TearDown() override
	{
		dock.reset();
		clients.clear();
		wm.reset();
		look.reset();
		server.reset();
	}

	void StartDock()
	{
		std::string path = DockPath();
		// Under LeakSanitizer, what the dock keeps for its whole run by design
		// is no leak (the dock's own tests list it).
		dock = Process::Start({path},
			{"DISPLAY=" + server->Name(),
				"LSAN_OPTIONS=suppressions=" X11_SOURCE_DIR "/../dock/lsan-process.supp"},
			path.substr(0, path.rfind('/')));
		ASSERT_TRUE(dock);
		ASSERT_TRUE(WaitFor([&] { return Bar() != 0 && Resting(); }))
			<< dock->Errors();
		SettledWidth();
	}
	TestClient& Client(const std::vector<std::string>& args = {})
	{
		clients.push_back(TestClient::Start(server->Name(), args));
		return *clients.back();
	}

	xcb_window_t Named(const std::string& title)
	{
		for (xcb_window_t w : look->FindByTitle(title))
			if (look->Text(w, "WM_CLASS").rfind("corvane-dock", 0) == 0)
				return w;
		return 0;
	}
	xcb_window_t Bar() { return Named("dock"); }
	xcb_window_t Popup() { return Named("popup"); }
	Display::Rect BarRect()
	{
		Display::Rect rect;
		look->Geometry(Bar(), &rect);
		return rect;
	}
	bool Resting()
	{
		Display::Rect r = BarRect();
		return look->Viewable(Bar()) && r.y == kRestTop;
	}
	bool Away()
	{
		return !look->Viewable(Bar()) || BarRect().y >= kScreenHeight - 1;
	}
	bool Centred()
	{
		Display::Rect r = BarRect();
		double centre = r.x + (r.width - 1) / 2.0;
		return std::abs(centre - (kScreenWidth - 1) / 2.0) <= 1.0;
	}
	// The bar's width once it has settled: at rest and unchanged for longer
	// than a layout animation's frame gap (50 ms) several times over.
	int SettledWidth()
	{
		using Clock = std::chrono::steady_clock;
		int width = -1;
		Clock::time_point since = Clock::now();
		WaitFor([&] {
			int now = BarRect().width;
			if (now != width || !Resting()) {
				width = now;
				since = Clock::now();
			}
			return Clock::now() - since > std::chrono::milliseconds(300);
		}, 5000);
		return width;
	}
	int Count(const std::string& text, const std::string& what)
	{
		int n = 0;
		for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
			n++;
		return n;
	}
	// The centre of icon `index` on the bar at rest.
	void PointAtIcon(int index)
	{
		SettledWidth();
		Display::Rect r = BarRect();
		look->MovePointer(r.x + 5 + 39 * index + 20, r.y + 5 + 20);
	}
	// Up from the icon into the popup's row `row`, in small steps.
	bool PointAtRow(int row)
	{
		Display::Rect p;
		if (!WaitFor([&] { return look->Viewable(Popup()) && look->Geometry(Popup(), &p); }))
			return false;
		int x = p.x + std::min(p.width / 2, 12);
		int targetY = p.y + 20 * row + 10;
		Display::Rect b = BarRect();
		for (int y = b.y + 5; y >= targetY; y -= 4)
			look->MovePointer(x, y);
		look->MovePointer(x, targetY);
		return true;
	}
	// A root child's place in the stacking order (higher is nearer the top).
	long Rank(xcb_window_t window)
	{
		std::vector<xcb_window_t> stack = look->Stacking();
		return std::find(stack.begin(), stack.end(), look->TopLevel(window)) - stack.begin();
	}

	std::unique_ptr<XServer> server;
	std::unique_ptr<Process> wm;
	std::unique_ptr<Display> look;
	std::unique_ptr<Process> dock;
	std::vector<std::unique_ptr<TestClient>> clients;
};

TEST_P(DockTest, TheBarStartsEmptyAndGainsAnIconPerClient)
{
	StartDock();
	EXPECT_TRUE(Centred());
	EXPECT_TRUE(look->OverrideRedirect(Bar()));
	int empty = SettledWidth();

	Client().Window("one");
	ASSERT_TRUE(WaitFor([&] { return SettledWidth() > empty; }));
	int one = SettledWidth();
	EXPECT_GE(one - empty, 32);   // room for a 32-pixel icon at least
	Client().Window("two");
	ASSERT_TRUE(WaitFor([&] { return SettledWidth() > one; }));
	int two = SettledWidth();
	EXPECT_TRUE(Centred());
	EXPECT_TRUE(WaitFor([&] { return Count(dock->Errors(), "APP lUANCHED\nMODEL IS OK\n") == 2; }))
		<< dock->Errors();

	// A client a taskbar would not show gets no icon.
	TestClient& hidden = Client();
	ASSERT_NE(hidden.Prepared("skips the taskbar",
		{"atoms %w _NET_WM_STATE _NET_WM_STATE_SKIP_TASKBAR"}), 0u);
	EXPECT_TRUE(WaitFor([&] { return Count(dock->Errors(), "MODEL IS NOT ok\n") == 1; }));
	EXPECT_EQ(SettledWidth(), two);

	// A quit takes its icon away.
	clients[0]->Quit();
	EXPECT_TRUE(WaitFor([&] { return SettledWidth() == one; }));
	EXPECT_TRUE(Centred());

	// Quitting on a signal flushes "WATCHING" and ends with status 0.
	dock->Signal(SIGTERM);
	int status = dock->Wait();
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0) << dock->Errors();
	EXPECT_EQ(dock->Output(), "WATCHING");
}

TEST_P(DockTest, TheIconsOfClientsAlreadyRunningComeAtStart)
{
	Client().Window("early one");
	Client().Window("early two");
	StartDock();
	int two = SettledWidth();
	Client().Window("late");
	ASSERT_TRUE(WaitFor([&] { return SettledWidth() > two; }));
	// Two icons at start: with the late one alone left, the bar is narrower
	// than it was with the early two.
	clients[0]->Quit();
	clients[1]->Quit();
	EXPECT_TRUE(WaitFor([&] { return SettledWidth() < two; }));
	EXPECT_EQ(Count(dock->Errors(), "APP lUANCHED\n"), 1);
}

TEST_P(DockTest, HoverListsWindowsAndAClickOnARowActivatesIt)
{
	TestClient& app = Client();
	xcb_window_t first = app.Window("first window");
	xcb_window_t mini = app.Window("minimised window");
	app.Command("minimise " + Hex(mini));
	TestClient& other = Client();
	xcb_window_t top = other.Window("on top");
	StartDock();
	ASSERT_TRUE(WaitFor([&] { return look->ActiveWindow() == top; }));

	PointAtIcon(0);
	ASSERT_TRUE(WaitFor([&] { return look->Viewable(Popup()); }));
	Display::Rect p, b = BarRect();
	ASSERT_TRUE(WaitFor([&] { return look->Geometry(Popup(), &p) && p.height == 2 * 20 + 1; }))
		<< "popup " << p.width << "x" << p.height;
	// Just above the bar, over the icon, and above every application.
	EXPECT_LE(p.y + p.height, b.y + 5);
	EXPECT_GT(Rank(Popup()), Rank(top));
	EXPECT_GT(Rank(Bar()), Rank(top));

	// The second row is the minimised window: a click brings it back.
	ASSERT_TRUE(PointAtRow(1));
	look->Click();
	EXPECT_TRUE(WaitFor([&] { return look->ActiveWindow() == mini; }));
	EXPECT_TRUE(WaitFor([&] { return look->Viewable(mini); }));
	EXPECT_TRUE(WaitFor([&] { return Away(); }));
	EXPECT_TRUE(WaitFor([&] { return !look->Viewable(Popup()); }));
	EXPECT_NE(look->ActiveWindow(), first);
}

TEST_P(DockTest, AClickOnAnIconRaisesTheWholeApplication)
{
	TestClient& app = Client();
	xcb_window_t a1 = app.Window("a one");
	xcb_window_t a2 = app.Window("a two");
	TestClient& other = Client();
	xcb_window_t b = other.Window("b");
	StartDock();
	ASSERT_TRUE(WaitFor([&] { return look->ActiveWindow() == b; }));
	ASSERT_TRUE(WaitFor([&] { return SettledWidth() > 0; }));
	PointAtIcon(0);
	ASSERT_TRUE(WaitFor([&] { return look->Viewable(Popup()); }));
	look->Click();
	EXPECT_TRUE(WaitFor([&] { return Rank(a1) > Rank(b) && Rank(a2) > Rank(b); }))
		<< Rank(a1) << " " << Rank(a2) << " " << Rank(b);
	EXPECT_TRUE(WaitFor([&] {
		xcb_window_t active = look->ActiveWindow();
		return active == a1 || active == a2;
	}));
	EXPECT_TRUE(WaitFor([&] { return Away(); }));
}

TEST_P(DockTest, TheBottomRowNearTheCentreBringsTheBarBack)
{
	TestClient& app = Client();
	app.Window("only");
	StartDock();
	ASSERT_TRUE(WaitFor([&] { return SettledWidth() > 0; }));
	PointAtIcon(0);
	ASSERT_TRUE(WaitFor([&] { return look->Viewable(Popup()); }));
	look->Click();
	ASSERT_TRUE(WaitFor([&] { return Away(); }));

	struct Case {
		int x, y;
		bool back;
	} cases[] = {
		{100, kScreenHeight - 1, false},    // the bottom row, far from the centre
		{511, kScreenHeight - 2, false},    // near the centre, one row up
		{511 + 30, kScreenHeight - 1, false},
		{511 + 20, kScreenHeight - 1, true},
	};
	for (const Case& c : cases) {
		look->MovePointer(c.x, c.y - 100);
		look->MovePointer(c.x, c.y);
		if (c.back) {
			EXPECT_TRUE(WaitFor([&] { return Resting(); })) << c.x << "," << c.y;
		} else {
			// A slide starts within a frame: 400 ms without one is no reaction.
			EXPECT_FALSE(WaitFor([&] { return !Away(); }, 400)) << c.x << "," << c.y;
		}
	}
}

TEST_P(DockTest, HostileClientsLeaveTheDockWorking)
{
	StartDock();
	int empty = SettledWidth();
	TestClient& bad = Client({"--pid", "1"});
	ASSERT_NE(bad.Prepared("bad", {"raw %w _NET_WM_NAME UTF8_STRING 8 ffc0afed",
			 "big %w WM_NAME STRING 8 4000000 41",
			 "raw %w _NET_WM_ICON CARDINAL 32 0000010000000100ff",
			 "raw %w WM_CLASS STRING 8 41",
			 "raw %w _NET_WM_WINDOW_TYPE ATOM 16 0102",
			 "windowprop %w WM_CLIENT_LEADER 7fffffff"}), 0u);
	ASSERT_TRUE(WaitFor([&] { return SettledWidth() > empty; }));
	int withIcon = SettledWidth();
	PointAtIcon(0);
	EXPECT_TRUE(WaitFor([&] { return look->Viewable(Popup()); }));
	look->MovePointer(100, 100);
	EXPECT_TRUE(WaitFor([&] { return !look->Viewable(Popup()); }));
	bad.Quit();
	EXPECT_TRUE(WaitFor([&] { return SettledWidth() < withIcon; }));
	EXPECT_TRUE(dock->Running());
}

TEST_P(DockTest, AWindowManagerReplacedKeepsTheBar)
{
	Client().Window("one");
	Client().Window("two");
	StartDock();
	int width = SettledWidth();
	std::string other = GetParam() == "openbox" ? "xfwm4" : "openbox";
	auto replacement = StartWindowManager(other, server->Name(), true);
	ASSERT_TRUE(replacement);
	wm->Wait(10000);
	EXPECT_EQ(SettledWidth(), width) << dock->Errors();
	EXPECT_TRUE(Centred());
	// The harness's own probe window shows as one launch and quit; the
	// clients' icons stay.
	EXPECT_LE(Count(dock->Errors(), "MODEL IS OK\n"), 3);
	PointAtIcon(1);
	EXPECT_TRUE(WaitFor([&] { return look->Viewable(Popup()); }));
	Client().Window("three");
	EXPECT_TRUE(WaitFor([&] { return SettledWidth() > width; }));
}

TEST_P(DockTest, LosingTheDisplayEndsTheDockWithAMessage)
{
	StartDock();
	server->Kill();
	int status = dock->Wait(5000);
	ASSERT_NE(status, -1) << "the dock still runs without its display";
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_NE(WEXITSTATUS(status), 0);
	EXPECT_NE(dock->Errors().find("lost the connection to the X display"), std::string::npos)
		<< dock->Errors();
}

TEST(DockStart, NoDisplayIsAClearMessageAndStatusOne)
{
	ASSERT_FALSE(DockPath().empty());
	auto dock = Process::Start({DockPath()}, {"DISPLAY=:9998"});
	ASSERT_TRUE(dock);
	int status = dock->Wait();
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 1);
	EXPECT_NE(dock->Errors().find("cannot open the X display :9998"), std::string::npos)
		<< dock->Errors();
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, DockTest, ::testing::Values("openbox", "xfwm4"));

}  // namespace
}  // namespace xtest
