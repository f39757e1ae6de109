// The dock end to end on Xvfb with a real window manager, as a black box:
// its windows' geometry and stacking, the active window, and its diagnostic
// lines, with real X clients and the pointer driven through XTest.
#include "DockSession.h"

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

class DockTest : public ::testing::TestWithParam<std::string>, protected DockSession {
protected:
	void SetUp() override
	{
		ASSERT_FALSE(DockPath().empty());
		std::string error;
		ASSERT_TRUE(StartDisplay(GetParam(), {kScreenWidth, kScreenHeight}, false, 1, &error))
			<< error;
	}
	void TearDown() override { EndSession(); }

	void StartDock()
	{
		ASSERT_TRUE(DockSession::StartDock());
		ASSERT_TRUE(WaitFor([&] { return Bar() != 0 && Resting(); }))
			<< dock->Errors();
		SettledWidth();
	}
	int Count(const std::string& text, const std::string& what)
	{
		int n = 0;
		for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
			n++;
		return n;
	}
	// The centre of icon `index` on the bar at rest. The empty bar can rest
	// long enough to look settled before a slow dock has its first icons:
	// wait for the icon itself.
	void PointAtIcon(int index)
	{
		WaitFor([&] { return SettledWidth() >= 39 * (index + 1) + 11; });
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
	xcb_window_t first = Client().Window("early one");
	xcb_window_t second = Client().Window("early two");
	// Running before the dock means listed by the manager before it starts:
	// a busy manager lists a window some time after its map.
	ASSERT_TRUE(WaitFor([&] {
		std::vector<uint32_t> list = look->Cardinals(look->Root(), "_NET_CLIENT_LIST");
		return std::count(list.begin(), list.end(), first) == 1
			&& std::count(list.begin(), list.end(), second) == 1;
	}));
	StartDock();
	// The empty bar can look settled before a slow dock has its icons.
	int two = 2 * 39 + 11;
	ASSERT_TRUE(WaitFor([&] { return SettledWidth() == two; })) << SettledWidth();
	Client().Window("late");
	ASSERT_TRUE(WaitFor([&] { return SettledWidth() > two; }));
	// Two icons at start: with the late one alone left, the bar is narrower
	// than it was with the early two.
	clients[0]->Quit();
	clients[1]->Quit();
	EXPECT_TRUE(WaitFor([&] { return SettledWidth() < two; }));
	EXPECT_EQ(Count(dock->Errors(), "APP lUANCHED\n"), 1) << dock->Errors();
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
			// Once the dock has handled the movement, a slide would have run.
			ASSERT_TRUE(SyncDock());
			EXPECT_TRUE(Away()) << c.x << "," << c.y;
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
	// Two icons of 39 px with the bar's border and margins.
	int width = 2 * 39 + 11;
	ASSERT_TRUE(WaitFor([&] { return SettledWidth() == width; })) << SettledWidth();
	std::string other = GetParam() == "openbox" ? "xfwm4" : "openbox";
	auto replacement = StartWindowManager(other, server->Name(), true);
	ASSERT_TRUE(replacement);
	wm->Wait();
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
	int status = dock->Wait(deadline::Scaled(5000));
	ASSERT_NE(status, -1) << "the dock still runs without its display";
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_NE(WEXITSTATUS(status), 0);
	EXPECT_NE(dock->Errors().find("lost the connection to the X display"), std::string::npos)
		<< dock->Errors();
}

TEST_P(DockTest, ARowOfAWindowOnAnotherWorkspaceShowsThatWorkspace)
{
	// Two workspaces at least, asked for as a pager does.
	xcb_window_t root = look->Root();
	if (look->Cardinals(root, "_NET_NUMBER_OF_DESKTOPS").empty()
		|| look->Cardinals(root, "_NET_NUMBER_OF_DESKTOPS")[0] < 2) {
		xcb_client_message_event_t m{};
		m.response_type = XCB_CLIENT_MESSAGE;
		m.format = 32;
		m.window = root;
		m.type = look->Atom("_NET_NUMBER_OF_DESKTOPS");
		m.data.data32[0] = 2;
		xcb_send_event(look->Connection(), 0, root,
			XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
			reinterpret_cast<const char*>(&m));
		look->Sync();
	}
	ASSERT_TRUE(WaitFor([&] {
		std::vector<uint32_t> count = look->Cardinals(root, "_NET_NUMBER_OF_DESKTOPS");
		return !count.empty() && count[0] >= 2;
	}));
	auto current = [&] {
		std::vector<uint32_t> shown = look->Cardinals(root, "_NET_CURRENT_DESKTOP");
		return shown.empty() ? 0xdeadu : shown[0];
	};
	auto desktopOf = [&](xcb_window_t w) {
		std::vector<uint32_t> d = look->Cardinals(w, "_NET_WM_DESKTOP");
		return d.empty() ? 0xdeadu : d[0];
	};
	TestClient& app = Client();
	xcb_window_t here = app.Window("here");
	xcb_window_t there = app.Window("there");
	xcb_window_t sticky = app.Window("everywhere");
	ASSERT_EQ(app.Command("todesktop " + Hex(there) + " 1"), "ok");
	ASSERT_EQ(app.Command("todesktop " + Hex(sticky) + " 4294967295"), "ok");
	ASSERT_TRUE(WaitFor([&] { return desktopOf(there) == 1 && desktopOf(sticky) == 0xffffffff; }));
	ASSERT_EQ(current(), 0u);
	StartDock();

	struct Step {
		const char* what;
		int row;
		xcb_window_t window;
		uint32_t shown;   // the workspace shown after the click
	} steps[] = {
		{"on another workspace", 1, there, 1},
		{"sticky: the workspace stays", 2, sticky, 1},
		{"back on the first", 0, here, 0},
	};
	for (const Step& s : steps) {
		// The bar comes back at the bottom row's centre.
		look->MovePointer(kScreenWidth / 2, kScreenHeight - 100);
		look->MovePointer(kScreenWidth / 2, kScreenHeight - 1);
		ASSERT_TRUE(WaitFor([&] { return Resting(); })) << s.what;
		PointAtIcon(0);
		ASSERT_TRUE(WaitFor([&] { return look->Viewable(Popup()); })) << s.what;
		ASSERT_TRUE(PointAtRow(s.row)) << s.what;
		look->Click();
		EXPECT_TRUE(WaitFor([&] { return look->ActiveWindow() == s.window; })) << s.what;
		EXPECT_EQ(current(), s.shown) << s.what;
		EXPECT_TRUE(WaitFor([&] { return Away(); })) << s.what;
	}
	// Nothing was pulled over to another workspace.
	EXPECT_EQ(desktopOf(here), 0u);
	EXPECT_EQ(desktopOf(there), 1u);
	EXPECT_EQ(desktopOf(sticky), 0xffffffffu);
}

TEST_P(DockTest, TheActiveFullscreenWindowStaysAboveTheBar)
{
	TestClient& app = Client();
	xcb_window_t film = app.Window("film");
	StartDock();
	ASSERT_TRUE(WaitFor([&] { return look->ActiveWindow() == film; }));
	// A click on the icon: the bar slides away.
	PointAtIcon(0);
	ASSERT_TRUE(WaitFor([&] { return look->Viewable(Popup()); }));
	look->Click();
	ASSERT_TRUE(WaitFor([&] { return Away(); }));
	look->MovePointer(kScreenWidth / 2, kScreenHeight / 2);
	int width = BarRect().width;

	ASSERT_EQ(app.Command("state " + Hex(film) + " add _NET_WM_STATE_FULLSCREEN"), "ok");
	Display::Rect f;
	ASSERT_TRUE(WaitFor([&] {
		return look->Geometry(film, &f) && f.width == kScreenWidth && f.height == kScreenHeight;
	}));
	ASSERT_EQ(look->ActiveWindow(), film);

	// A launch that takes no focus slides the bar up, and a quit moves it
	// again: all of it under the film.
	bool over = false;
	auto below = [&] {
		over = over || (look->Viewable(Bar()) && Rank(Bar()) > Rank(film));
		return !over;
	};
	TestClient& quiet = Client();
	ASSERT_NE(quiet.Prepared("in the background", {"cardinals %w _NET_WM_USER_TIME 0"}), 0u);
	EXPECT_TRUE(WaitFor([&] { return below() && Resting() && BarRect().width > width; }))
		<< "over the film: " << over;
	ASSERT_EQ(look->ActiveWindow(), film) << "the launch took the focus: nothing to test";
	int two = SettledWidth();
	EXPECT_TRUE(below());
	quiet.Quit();
	EXPECT_TRUE(WaitFor([&] { return below() && BarRect().width < two; })) << "over: " << over;
	SettledWidth();
	EXPECT_TRUE(below());
	EXPECT_TRUE(Resting());

	// Out of full screen, the bar floats again.
	ASSERT_EQ(app.Command("state " + Hex(film) + " remove _NET_WM_STATE_FULLSCREEN"), "ok");
	EXPECT_TRUE(WaitFor([&] { return Rank(Bar()) > Rank(film); }));
}

TEST_P(DockTest, ClassicApplicationsShowTheirOwnIcons)
{
	look->MovePointer(0, 0);
	StartDock();
	int width = SettledWidth();
	// They set an icon pixmap in WM_HINTS and no _NET_WM_ICON.
	std::vector<std::unique_ptr<Process>> classics;
	for (const char* program : {"xlogo", "xeyes"}) {
		classics.push_back(Process::Start({program}, {"DISPLAY=" + server->Name()}));
		ASSERT_TRUE(classics.back()) << program;
		ASSERT_TRUE(WaitFor([&] { return SettledWidth() > width; })) << program;
		width = SettledWidth();
	}
	Client().Window("no icon at all");
	ASSERT_TRUE(WaitFor([&] { return SettledWidth() > width; }));
	SettledWidth();
	auto square = [&](int index) {
		Display::Rect r = BarRect();
		return look->Pixels(r.x + 5 + 39 * index + 4, r.y + 5 + 4, 32, 32);
	};
	std::vector<uint32_t> logo = square(0), eyes = square(1), generic = square(2);
	ASSERT_EQ(generic.size(), 32u * 32u);
	EXPECT_NE(logo, generic) << "xlogo shows the generic icon";
	EXPECT_NE(eyes, generic) << "xeyes shows the generic icon";
	EXPECT_NE(logo, eyes);
	// Drawn, not blank: xlogo's bitmap is black on white.
	EXPECT_NE(std::count(logo.begin(), logo.end(), 0x000000u), 0) << "no black in xlogo's icon";
}

TEST_P(DockTest, OneDockPerDisplayWhateverItIsCalledAndWhereverItsRuntimeIs)
{
	xcb_connection_t* c = look->Connection();
	uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
	xcb_change_window_attributes(c, look->Root(), XCB_CW_EVENT_MASK, &mask);
	look->Sync();
	StartDock();
	xcb_atom_t selection = look->Atom("_CORVANE_DOCK_TEV_S0");
	auto owner = [&] {
		xcb_get_selection_owner_reply_t* reply =
			xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
		xcb_window_t window = reply != nullptr ? reply->owner : 0;
		free(reply);
		return window;
	};
	xcb_window_t held = owner();
	ASSERT_NE(held, 0u) << "the dock holds no selection";
	// Told to the screen as managers do.
	xcb_atom_t manager = look->Atom("MANAGER");
	bool told = false;
	EXPECT_TRUE(WaitFor([&] {
		while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
			auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
			told = told || ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE && m->type == manager
				&& m->data.data32[1] == selection && m->data.data32[2] == held);
			free(e);
		}
		return told;
	}));

	char pattern[] = "/tmp/corvane-other-runtime-XXXXXX";
	ASSERT_NE(mkdtemp(pattern), nullptr);
	std::string otherRuntime = pattern;
	std::string name = server->Name();
	struct Case {
		const char* what;
		std::vector<std::string> env;
	} cases[] = {
		{"the same name", {"DISPLAY=" + name}},
		{"the local transport named", {"DISPLAY=unix" + name}},
		{"the screen named", {"DISPLAY=" + name + ".0"}},
		{"another runtime directory", {"DISPLAY=" + name, "XDG_RUNTIME_DIR=" + otherRuntime}},
		{"no runtime directory", {"DISPLAY=" + name, "XDG_RUNTIME_DIR="}},
	};
	std::string path = DockPath();
	for (const Case& c : cases) {
		auto second = Process::Start({path}, c.env, path.substr(0, path.rfind('/')));
		ASSERT_TRUE(second) << c.what;
		int status = second->Wait();
		ASSERT_TRUE(WIFEXITED(status)) << c.what;
		EXPECT_EQ(WEXITSTATUS(status), 1) << c.what << ": " << second->Errors();
		EXPECT_NE(second->Errors().find("already running on display"), std::string::npos)
			<< c.what << ": " << second->Errors();
		EXPECT_EQ(owner(), held) << c.what;
	}
	(void)!system(("rm -rf '" + otherRuntime + "'").c_str());
	EXPECT_TRUE(dock->Running());
	int bars = 0;
	for (xcb_window_t w : look->FindByTitle("dock"))
		bars += look->Text(w, "WM_CLASS").rfind("corvane-dock", 0) == 0;
	EXPECT_EQ(bars, 1);

	// Once it has gone, a dock under another name takes the display.
	dock->Signal(SIGTERM);
	ASSERT_NE(dock->Wait(), -1);
	EXPECT_TRUE(WaitFor([&] { return owner() == 0; }));
	auto next = Process::Start({path}, {"DISPLAY=unix" + name}, path.substr(0, path.rfind('/')));
	ASSERT_TRUE(next);
	EXPECT_TRUE(WaitFor([&] { return owner() != 0 && Bar() != 0 && Resting(); }))
		<< next->Errors();
	EXPECT_TRUE(next->Running()) << next->Errors();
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
