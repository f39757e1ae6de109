// The dock end to end on a private sway, phoc or Mir, as a black box: what the
// screen shows (the bar and the popup are found by their border), the
// activation our test clients are told of, and the dock's diagnostic lines;
// the pointer and the keyboard are virtual ones.
#include "KeyboardHolder.h"
#include "Session.h"
#include "Shapes.h"
#include "VirtualKeyboard.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <csignal>

namespace wltest {
namespace {

const int kWidth = 1280, kHeight = 720;
int Count(const std::string& text, const std::string& what)
{
	int n = 0;
	for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
		n++;
	return n;
}

// Returns once the dock on `session` has handled everything sent to it
// before and its desktop has caught up with the compositor (the control
// port's sync); false when it did not answer. `ctl` is the tool staged in
// the session, staged on the first call.
bool SyncDockOn(Sway& session, std::string* ctl)
{
#ifdef CORVANE_DOCK_CTL
	if (ctl->empty())
		*ctl = session.Stage(CORVANE_DOCK_CTL);
	std::unique_ptr<xtest::Process> tool = session.Run({*ctl, "sync"});
	int status = tool ? tool->Wait(Scaled(20000)) : -1;
	return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
#else
	(void)session;
	(void)ctl;
	ADD_FAILURE() << "corvane-dock-ctl is not built: no sync with the dock";
	return false;
#endif
}

class WaylandDockTest : public ::testing::Test {
protected:
	virtual Compositor Which() const { return Compositor::kSway; }

	void SetUp() override
	{
		ASSERT_NE(std::string(CORVANE_DOCK), "");
		std::string error;
		sway = Sway::StartOn(Which(), &error, kWidth, kHeight);
		// A compositor not starting is a failure, never a skip: CI must not
		// pass silently.
		ASSERT_TRUE(sway) << error;
		client = sway->Stage(WAYLAND_TEST_CLIENT);
		// The dock and its images where the test user can read them.
		std::string build = CORVANE_DOCK;
		std::string dir = build.substr(0, build.rfind('/'));
		dockPath = sway->Stage(build);
		sway->Stage(dir + "/images");
		// What the dock keeps for its whole run, checked at its exit as for
		// the dock on X.
		leakSuppressions = sway->Stage(WAYLAND_SOURCE_DIR "/../dock/lsan-process.supp");
		pointer = Pointer::Connect(*sway, kWidth, kHeight);
		ASSERT_TRUE(pointer);
	}

	void TearDown() override
	{
		pointer.reset();
		docks.clear();
		clients.clear();
		sway.reset();
	}

	xtest::Process* StartDock(const std::vector<std::string>& env = {})
	{
		std::vector<std::string> all{"LSAN_OPTIONS=suppressions=" + leakSuppressions};
		all.insert(all.end(), env.begin(), env.end());
		docks.push_back(sway->Run({dockPath}, all));
		return docks.back().get();
	}

	xtest::Process* StartClient(const std::string& appId, const std::vector<std::string>& titles)
	{
		std::vector<std::string> argv{client, appId};
		argv.insert(argv.end(), titles.begin(), titles.end());
		clients.push_back(sway->Run(argv));
		xtest::Process* p = clients.back().get();
		for (size_t i = 0; i < titles.size(); i++)
			EXPECT_TRUE(Saw(p, "mapped " + std::to_string(i)));
		return p;
	}

	// Reads the client's lines until `expected`.
	bool Saw(xtest::Process* p, const std::string& expected)
	{
		std::string line;
		while (p->ReadLine(&line, Scaled(10000)))
			if (line == expected)
				return true;
		return false;
	}

	// Reads the roster tool's lines until the team of `appId` is activated.
	bool SawActivation(xtest::Process* list, const std::string& appId)
	{
		std::string line, tail = " application/x-vnd." + appId;
		while (list->ReadLine(&line, Scaled(10000)))
			if (line.rfind("activated ", 0) == 0 && line.size() > tail.size()
				&& line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
				return true;
		return false;
	}

	Box Bar()
	{
		Image image;
		if (!sway->Screenshot(&image))
			return Box();
		return BarIn(image);
	}
	Box Popup()
	{
		Image image;
		if (!sway->Screenshot(&image))
			return Box();
		return PopupIn(image);
	}
	// At rest the bar's top edge (inside its border) is the bottom row less 60, as on X11.
	bool Resting(int height = kHeight)
	{
		Box b = Bar();
		return b.Found() && b.y + 1 == RestTop(height);
	}
	bool Away() { return !Bar().Found(); }
	bool SyncDock() { return SyncDockOn(*sway, &ctl); }
	// The bar's width once the dock has caught up and the bar rests; -1
	// when it does not.
	int SettledWidth()
	{
		Box b;
		if (!SyncDock() || !Wait([&] {
				b = Bar();
				return b.Found() && b.y + 1 == RestTop(kHeight);
			}, 10000))
			return -1;
		return b.width;
	}
	void PointAtIcon(int index)
	{
		SettledWidth();
		Box b = Bar();
		pointer->MoveTo(b.x + 1 + 5 + kIconWidth * index + 20, b.y + 1 + 5 + 20);
	}
	// Up from the icon into the popup's row `row`, in small steps.
	bool PointAtRow(int row)
	{
		Box p;
		if (!Wait([&] { return (p = Popup()).Found(); }))
			return false;
		int x = p.x + 1 + std::min(p.width / 2, 12);
		int targetY = p.y + 1 + 20 * row + 10;
		Box b = Bar();
		for (int y = b.y + 6; y >= targetY; y -= 4)
			pointer->MoveTo(x, y);
		pointer->MoveTo(x, targetY);
		return true;
	}

	// Where the desktop's list of alpha's windows, which the popup's rows
	// follow, has the one titled "first"; -1 when it does not list alpha's
	// two windows. Read by the roster tool, a client of its own that binds
	// the window list late as the dock does.
	int RowOfFirst()
	{
		std::unique_ptr<xtest::Process> list = sway->Run({sway->Stage(WAYLAND_TEST_ROSTER)});
		if (!list || !SawLine(list.get(), "ready"))
			return -1;
		std::vector<std::string> titles;
		auto listed = [&] {
			titles.clear();
			list->WriteLine("list");
			std::string line;
			bool alpha = false;
			while (list->ReadLine(&line, Scaled(10000)) && line != "end") {
				if (line.rfind("team ", 0) == 0)
					alpha = line.find(" application/x-vnd.alpha ") != std::string::npos;
				else if (alpha && line.rfind("window ", 0) == 0)
					titles.push_back(line.substr(line.rfind(' ') + 1));
			}
			return titles.size() == 2;
		};
		bool two = Wait(listed);
		auto first = std::find(titles.begin(), titles.end(), "first");
		if (!two || first == titles.end()) {
			ADD_FAILURE() << "alpha's windows, as listed: " << list->Output();
			return -1;
		}
		return int(first - titles.begin());
	}

	std::unique_ptr<Sway> sway;
	std::unique_ptr<Pointer> pointer;
	std::string ctl;   // corvane-dock-ctl, staged on the first sync
	std::string client, dockPath, leakSuppressions;
	std::vector<std::unique_ptr<xtest::Process>> docks, clients;
};

// What the dock does alike on every compositor with the wlroots protocols.
class WaylandDockOnEachTest : public WaylandDockTest,
							  public ::testing::WithParamInterface<Compositor> {
protected:
	Compositor Which() const override { return GetParam(); }
};

// Mir needed three things of its own: the session waits out miral-shell's
// splash (an icon that left mid-test, bringing the bar back from anywhere and
// moving the icons under the pointer), the roster drops a toplevel listed and
// closed in one batch, as Mir lists the dock's own popup and strip, and the
// row click finds its row in the desktop's list (Mir lists open windows
// oldest first).
INSTANTIATE_TEST_SUITE_P(Compositors, WaylandDockOnEachTest,
	::testing::Values(Compositor::kSway, Compositor::kPhoc, Compositor::kMir),
	[](const ::testing::TestParamInfo<Compositor>& info) { return NameOf(info.param); });

TEST_P(WaylandDockOnEachTest, TheBarStartsEmptyAndGainsAnIconPerApplication)
{
	xtest::Process* dock = StartDock();
	ASSERT_TRUE(Wait([&] { return Resting(); })) << dock->Errors();
	int empty = SettledWidth();
	Box bar = Bar();
	EXPECT_LE(std::abs((bar.x + (bar.width - 1) / 2.0) - (kWidth - 1) / 2.0), 1.0);

	xtest::Process* alpha = StartClient("alpha", {"one", "two"});
	ASSERT_TRUE(Wait([&] { return SettledWidth() > empty; }));
	int one = SettledWidth();
	StartClient("beta", {"b"});
	ASSERT_TRUE(Wait([&] { return SettledWidth() > one; }));
	int two = SettledWidth();
	EXPECT_EQ(two - one, kIconWidth);   // one icon more, whatever its windows
	EXPECT_EQ(Count(dock->Errors(), "APP lUANCHED\nMODEL IS OK\n"), 2) << dock->Errors();

	alpha->WriteLine("quit");
	EXPECT_TRUE(Wait([&] { return SettledWidth() == one; }));
	EXPECT_TRUE(dock->Running());
}

TEST_P(WaylandDockOnEachTest, LaunchAndQuitShowSeveralWidthsOnTheWay)
{
	std::string tool = sway->Stage(WAYLAND_TEST_FRAMES);
	xtest::Process* dock = StartDock();
	ASSERT_TRUE(Wait([&] { return Resting(); })) << dock->Errors();
	// The bar's width on its top border, the row the frame tool reads.
	const int row = RestTop(kHeight) - 1;
	auto settledTop = [&] {
		SettledWidth();
		Image image;
		int left = 0, right = -1;
		EXPECT_TRUE(sway->Screenshot(&image) && Edge(image, row, &left, &right));
		return right - left + 1;
	};
	int from = settledTop();
	// One line per frame the compositor shows.
	std::unique_ptr<xtest::Process> frames = sway->Run({tool, std::to_string(row)});
	ASSERT_TRUE(frames);
	std::string line;
	ASSERT_TRUE(frames->ReadLine(&line, Scaled(10000))) << frames->Errors();
	ASSERT_EQ(line, "frame " + std::to_string(from));
	// The widths strictly between `from` and `to` that frames show on the way.
	auto between = [&](int to) {
		std::set<int> seen;
		bool reached = false;
		while (!reached && frames->ReadLine(&line, Scaled(10000))) {
			int width = atoi(line.c_str() + strlen("frame "));
			reached = width == to;
			if (width > std::min(from, to) && width < std::max(from, to))
				seen.insert(width);
		}
		EXPECT_TRUE(reached) << "no frame of width " << to << ": " << frames->Output();
		from = to;
		return seen.size();
	};
	xtest::Process* alpha = StartClient("alpha", {"a"});
	EXPECT_GE(between(settledTop()), 2u) << "the launch is not animated: " << frames->Output();
	alpha->WriteLine("quit");
	EXPECT_GE(between(settledTop()), 2u) << "the quit is not animated: " << frames->Output();
}

TEST_P(WaylandDockOnEachTest, HoverListsTheWindowsAndAClickOnARowActivatesIt)
{
	xtest::Process* alpha = StartClient("alpha", {"first", "second"});
	// Read past the activations the maps bring, so that "activated 0" below
	// can only be the click's.
	ASSERT_TRUE(Saw(alpha, "activated 1"));
	xtest::Process* dock = StartDock();
	ASSERT_TRUE(Wait([&] { return SettledWidth() > kIconWidth; })) << dock->Errors();
	// The rows are in the order the compositor lists the windows, which is
	// its own: sway and phoc list those already open newest first, Mir in
	// the order they mapped. "second", mapped last, is the active one; the
	// click goes to the row of "first", where the desktop's list puts it.
	int row = RowOfFirst();
	ASSERT_GE(row, 0);
	PointAtIcon(0);
	Box p;
	ASSERT_TRUE(Wait([&] { return (p = Popup()).Found() && p.height == 2 * 20 + 1 + 2; }))
		<< p.height;
	ASSERT_TRUE(PointAtRow(row));
	pointer->Click();
	if (Which() == Compositor::kPhoc) {
		// phoc 0.24 never told "first" it lost the activated state when
		// "second" mapped, so bringing it sends no new one (seen: no line
		// after the click), and the window list tells no activation within
		// the team already active: nothing outside phoc shows this one.
		RecordProperty("unchecked", "the row's activation, which phoc does not show");
	} else {
		EXPECT_TRUE(Saw(alpha, "activated 0")) << alpha->Output();
	}
	EXPECT_TRUE(Wait([&] { return Away(); }));
	EXPECT_TRUE(Wait([&] { return !Popup().Found(); }));
}

TEST_P(WaylandDockOnEachTest, AClickOnAnIconBringsTheWholeApplication)
{
	// phoc 0.24 sends a window it leaves no configure without the activated
	// state, so a client never learns it lost it: there the activation is
	// the one the window list tells another client of.
	std::unique_ptr<xtest::Process> list;
	if (Which() == Compositor::kPhoc) {
		list = sway->Run({sway->Stage(WAYLAND_TEST_ROSTER)});
		ASSERT_TRUE(list && SawLine(list.get(), "ready"));
	}
	// The dock first, so that it sees the activations: a1, a2 as they map, then b.
	StartDock();
	ASSERT_TRUE(Wait([&] { return Resting(); }));
	xtest::Process* alpha = StartClient("alpha", {"a1", "a2"});
	ASSERT_TRUE(Saw(alpha, "activated 1"));
	xtest::Process* beta = StartClient("beta", {"b"});
	if (list)
		ASSERT_TRUE(SawActivation(list.get(), "beta"));
	else
		ASSERT_TRUE(Saw(alpha, "deactivated 1"));
	ASSERT_TRUE(Wait([&] { return SettledWidth() > 2 * kIconWidth; }));
	// Alpha's icon is the one whose popup has two rows.
	Box p;
	int icon = 0;
	for (; icon < 2; icon++) {
		PointAtIcon(icon);
		ASSERT_TRUE(Wait([&] { return (p = Popup()).Found() && p.height > 20; }));
		if (p.height == 2 * 20 + 1 + 2)
			break;
		pointer->MoveTo(100, 100);
		ASSERT_TRUE(Wait([&] { return !Popup().Found(); }));
	}
	ASSERT_LT(icon, 2) << "no icon lists alpha's two windows";
	pointer->Click();
	if (list) {
		EXPECT_TRUE(SawActivation(list.get(), "alpha")) << list->Output();
	} else {
		// The most recently activated of alpha's windows ends on top.
		EXPECT_TRUE(Saw(alpha, "activated 1"));
		EXPECT_TRUE(Saw(beta, "deactivated 0"));
	}
	EXPECT_TRUE(Wait([&] { return Away(); }));
}

TEST_P(WaylandDockOnEachTest, TheBottomRowNearTheCentreBringsTheBarBack)
{
	StartClient("only", {"only"});
	StartDock();
	ASSERT_TRUE(Wait([&] { return SettledWidth() > 0; }));
	PointAtIcon(0);
	ASSERT_TRUE(Wait([&] { return Popup().Found(); }));
	pointer->Click();
	ASSERT_TRUE(Wait([&] { return Away(); }));

	const int centre = (kWidth - 1) / 2;   // 639
	struct Case {
		int x, y;
		bool back;
	} cases[] = {
		{100, kHeight - 1, false},          // the bottom row, far from the centre
		{centre, kHeight - 2, false},       // near the centre, one row up
		{centre + 30, kHeight - 1, false},
		{centre - 25, kHeight - 1, false},  // 25 away is not within
		{centre + 20, kHeight - 1, true},
	};
	for (const Case& c : cases) {
		pointer->MoveTo(c.x, c.y - 100);
		pointer->MoveTo(c.x, c.y);
		if (c.back) {
			EXPECT_TRUE(Wait([&] { return Resting(); })) << c.x << "," << c.y;
		} else {
			// Once the dock has handled the movement, a slide would have run.
			ASSERT_TRUE(SyncDock());
			EXPECT_TRUE(Away()) << c.x << "," << c.y;
		}
	}
}

TEST_F(WaylandDockTest, TheBarAndItsBottomRowFollowTheMainOutput)
{
	StartClient("only", {"only"});
	xtest::Process* dock = StartDock();
	ASSERT_TRUE(Wait([&] { return SettledWidth() > kIconWidth; })) << dock->Errors();
	const int width = 1024, height = 600;
	ASSERT_TRUE(sway->Message("output HEADLESS-1 mode 1024x600"));
	Box b;
	ASSERT_TRUE(Wait([&] {
		b = Bar();
		return b.Found() && b.y + 1 == RestTop(height)
			&& std::abs((b.x + (b.width - 1) / 2.0) - (width - 1) / 2.0) <= 1.0;
	})) << b.x << "," << b.y << " " << b.width << dock->Errors();

	// Away, then back only from the new bottom row's centre.
	pointer = Pointer::Connect(*sway, width, height);
	ASSERT_TRUE(pointer);
	pointer->MoveTo(b.x + 1 + 5 + 20, b.y + 1 + 5 + 20);
	ASSERT_TRUE(Wait([&] { return Popup().Found(); }));
	pointer->Click();
	ASSERT_TRUE(Wait([&] { return Away(); }));
	const int centre = (width - 1) / 2;   // 511
	struct Case {
		int x;
		bool back;
	} cases[] = {
		{(kWidth - 1) / 2, false},   // the old screen's centre
		{centre - 20, true},
	};
	for (const Case& c : cases) {
		pointer->MoveTo(c.x, height - 101);
		pointer->MoveTo(c.x, height - 1);
		if (c.back)
			EXPECT_TRUE(Wait([&] { return Resting(height); })) << c.x;
		else {
			ASSERT_TRUE(SyncDock());
			EXPECT_TRUE(Away()) << c.x;
		}
	}
	EXPECT_TRUE(dock->Running());
}

TEST_F(WaylandDockTest, AnAppIdsDesktopEntryGivesItsIcon)
{
	std::string data = MakeAppData(sway->RuntimeDir());
	StartClient("Foo", {"foo"});
	xtest::Process* dock = StartDock({"XDG_DATA_DIRS=" + data});
	int pixels = 0;
	EXPECT_TRUE(Wait([&] {
		Image image;
		if (!sway->Screenshot(&image))
			return false;
		Box b = BarIn(image);
		pixels = 0;
		for (int y = b.y; y < b.y + b.height; y++)
			for (int x = b.x; x < b.x + b.width; x++)
				pixels += image.At(x, y) == kFooColour;
		return pixels >= 24 * 24;   // the icon, drawn whole
	})) << pixels << " pixels of the icon's colour; " << dock->Errors();
}

#ifdef CORVANE_DOCK_CTL
TEST_F(WaylandDockTest, TheControlToolHidesAndShowsTheDock)
{
	std::string ctl = sway->Stage(CORVANE_DOCK_CTL);
	xtest::Process* dock = StartDock();
	ASSERT_TRUE(Wait([&] { return Resting(); })) << dock->Errors();
	struct Case {
		const char* command;
		std::function<bool()> shown;
	} cases[] = {
		{"hide", [&] { return Away(); }},
		{"show", [&] { return Resting(); }},
	};
	for (const Case& c : cases) {
		std::unique_ptr<xtest::Process> tool = sway->Run({ctl, c.command});
		ASSERT_TRUE(tool);
		int status = tool->Wait(Scaled(10000));
		ASSERT_TRUE(WIFEXITED(status)) << c.command;
		EXPECT_EQ(WEXITSTATUS(status), 0) << c.command << ": " << tool->Errors();
		EXPECT_TRUE(Wait(c.shown)) << c.command;
	}
	EXPECT_TRUE(dock->Running());
}
#endif

TEST_P(WaylandDockOnEachTest, OneDockPerDisplay)
{
	xtest::Process* first = StartDock();
	ASSERT_TRUE(Wait([&] { return Resting(); })) << first->Errors();
	xtest::Process* second = StartDock();
	int status = second->Wait(Scaled(10000));
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 1);
	EXPECT_NE(second->Errors().find("already running on display " + sway->DisplayName()),
		std::string::npos)
		<< second->Errors();
	EXPECT_TRUE(first->Running());
}

TEST_P(WaylandDockOnEachTest, SigtermEndsTheDockWithStatusZero)
{
	xtest::Process* dock = StartDock();
	ASSERT_TRUE(Wait([&] { return Resting(); })) << dock->Errors();
	dock->Signal(SIGTERM);
	int status = dock->Wait(Scaled(10000));
	ASSERT_TRUE(WIFEXITED(status)) << status << dock->Errors();
	EXPECT_EQ(WEXITSTATUS(status), 0);
	EXPECT_TRUE(Wait([&] { return !Bar().Found(); }));
}

TEST_P(WaylandDockOnEachTest, TheCompositorGoingAwayEndsTheDockWithAMessage)
{
	xtest::Process* dock = StartDock();
	ASSERT_TRUE(Wait([&] { return Resting(); })) << dock->Errors();
	pointer.reset();
	sway->Kill();
	int status = dock->Wait(Scaled(10000));
	ASSERT_NE(status, -1) << "the dock still runs without its compositor";
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 1);
	EXPECT_EQ(Count(dock->Errors(), "lost the connection to the Wayland display"), 1)
		<< dock->Errors();
}

// On an output of scale 2 the dock lays out in the output's logical pixels
// and draws at the output's own: the bar is the one of a scale-1 output of
// that logical size with every length doubled, and the sensor's 25 pixels
// are logical ones.
TEST(WaylandHiDpiTest, TheBarOnAScaleTwoOutputIsTheLogicalOneDoubled)
{
	const int logicalWidth = 640, logicalHeight = 360;
	const int restTop = logicalHeight - 1 - 60;
	Box bars[2];
	for (int scale : {1, 2}) {
		std::string error;
		std::unique_ptr<Sway> sway =
			Sway::Start(&error, logicalWidth * scale, logicalHeight * scale, scale);
		ASSERT_TRUE(sway) << error;
		std::string build = CORVANE_DOCK;
		std::string dock = sway->Stage(build);
		sway->Stage(build.substr(0, build.rfind('/')) + "/images");
		std::string suppressions = sway->Stage(WAYLAND_SOURCE_DIR "/../dock/lsan-process.supp");
		std::unique_ptr<Pointer> pointer = Pointer::Connect(*sway, logicalWidth, logicalHeight);
		ASSERT_TRUE(pointer);
		auto client = sway->Run({sway->Stage(WAYLAND_TEST_CLIENT), "only", "only"});
		std::string line;
		while (client->ReadLine(&line, Scaled(10000)) && line != "mapped 0") {
		}
		ASSERT_EQ(line, "mapped 0");
		auto dockProcess = sway->Run({dock}, {"LSAN_OPTIONS=suppressions=" + suppressions});
		auto bar = [&] {
			Image image;
			return sway->Screenshot(&image) ? BarIn(image, restTop * scale) : Box();
		};
		// At rest (the bar's top inside its border) with the client's icon (the
		// empty bar is one pixel inside its border), once the dock has caught up.
		Box b;
		auto rests = [&] {
			b = bar();
			return b.Found() && b.y + scale == restTop * scale && b.width > 3 * scale;
		};
		ASSERT_TRUE(Wait(rests, 20000)) << dockProcess->Errors();
		std::string ctl;
		ASSERT_TRUE(SyncDockOn(*sway, &ctl)) << dockProcess->Errors();
		ASSERT_TRUE(Wait(rests, 20000)) << dockProcess->Errors();
		bars[scale - 1] = b;
		if (scale == 1)
			continue;

		// Away after a choice, then back from the logical bottom row.
		pointer->MoveTo(b.x / 2 + 1 + 5 + 20, b.y / 2 + 1 + 5 + 20);
		ASSERT_TRUE(Wait([&] {
			Image image;
			return sway->Screenshot(&image) && PopupIn(image).Found();
		}));
		pointer->Click();
		ASSERT_TRUE(Wait([&] { return !bar().Found(); }));
		const int centre = (logicalWidth - 1) / 2;
		struct Case {
			int x, y;
			bool back;
		} cases[] = {
			{centre, logicalHeight - 2, false},
			{centre + 30, logicalHeight - 1, false},
			{centre + 20, logicalHeight - 1, true},   // 40 of the output's pixels off
		};
		for (const Case& c : cases) {
			pointer->MoveTo(c.x, c.y - 50);
			pointer->MoveTo(c.x, c.y);
			if (c.back) {
				EXPECT_TRUE(Wait([&] { return bar().Found(); })) << c.x << "," << c.y;
			} else {
				ASSERT_TRUE(SyncDockOn(*sway, &ctl));
				EXPECT_FALSE(bar().Found()) << c.x << "," << c.y;
			}
		}
	}
	EXPECT_EQ(bars[1].x, bars[0].x * 2);
	EXPECT_EQ(bars[1].y, bars[0].y * 2);
	EXPECT_EQ(bars[1].width, bars[0].width * 2);
	EXPECT_EQ(bars[1].height, bars[0].height * 2);
}

#ifdef CORVANE_DOCK_CTL
// Keyboard mode: corvane-dock-ctl focus, keys through a virtual keyboard,
// and the activation our clients are told of. Taking the keyboard
// deactivates the toplevel that had it; giving it back activates it again.
class WaylandDockKeyboardTest : public WaylandDockOnEachTest {
protected:
	void SetUp() override
	{
		WaylandDockOnEachTest::SetUp();
		if (HasFatalFailure())
			return;
		std::string error;
		// A headless compositor has no keyboard of its own: the seat gets this one.
		keyboard = VirtualKeyboard::Connect(Socket(), &error);
		ASSERT_TRUE(keyboard) << error;
		// Two applications; the second's window is the active one.
		alpha = StartClient("alpha", {"a one", "a two"});
		beta = StartClient("beta", {"b"});
		ASSERT_TRUE(Saw(beta, "activated 0"));
		xtest::Process* dock = StartDock();
		ASSERT_TRUE(Wait([&] { return SettledWidth() >= 2 * kIconWidth + 11; }))
			<< dock->Errors();
		pointer->MoveTo(100, 100);
	}

	void TearDown() override
	{
		holder.reset();
		keyboard.reset();
		WaylandDockOnEachTest::TearDown();
	}

	std::string Socket() const { return sway->RuntimeDir() + "/" + sway->DisplayName(); }

	// corvane-dock-ctl's exit status (-1: it did not end), its errors in `errors`.
	int Ctl(const std::string& command, std::string* errors = nullptr)
	{
		if (ctl.empty())
			ctl = sway->Stage(CORVANE_DOCK_CTL);
		std::unique_ptr<xtest::Process> tool = sway->Run({ctl, command});
		int status = tool ? tool->Wait(Scaled(20000)) : -1;
		if (errors != nullptr && tool)
			*errors = tool->Errors();
		return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}

	// Whether beta's client is told of the keyboard leaving and coming back
	// as its toplevel's activated state: phoc 0.24 keeps the toplevel marked
	// activated while a layer surface holds the keyboard.
	bool SeesKeyboardAsActivation() const { return Which() != Compositor::kPhoc; }
	bool BetaToldIt(bool activated)
	{
		return !SeesKeyboardAsActivation() || Saw(beta, activated ? "activated 0" : "deactivated 0");
	}

	// One of alpha's two windows activated.
	bool AlphaActivated()
	{
		std::string line;
		while (alpha->ReadLine(&line, Scaled(10000)))
			if (line == "activated 0" || line == "activated 1")
				return true;
		return false;
	}

	std::unique_ptr<VirtualKeyboard> keyboard;
	std::unique_ptr<KeyboardHolder> holder;
	xtest::Process* alpha = nullptr;
	xtest::Process* beta = nullptr;
};

// The keyboard cases run on Mir where CORVANE_TEST_MIR=1 asks for it: they
// have not yet been run there on two busy cores.
std::vector<Compositor> CompositorsToTest()
{
	std::vector<Compositor> list = {Compositor::kSway, Compositor::kPhoc};
	const char* mir = getenv("CORVANE_TEST_MIR");
	if (mir != nullptr && std::string(mir) == "1")
		list.push_back(Compositor::kMir);
	return list;
}

INSTANTIATE_TEST_SUITE_P(Compositors, WaylandDockKeyboardTest,
	::testing::ValuesIn(CompositorsToTest()),
	[](const ::testing::TestParamInfo<Compositor>& info) { return NameOf(info.param); });

TEST_P(WaylandDockKeyboardTest, ReturnBringsTheFocusedApplicationAndGivesTheKeyboardBack)
{
	ASSERT_EQ(Ctl("focus"), 0);
	EXPECT_TRUE(BetaToldIt(false)) << "the keyboard was not taken";
	// To the first icon (stopping there), then choose it.
	ASSERT_TRUE(keyboard->Press("Left"));
	ASSERT_TRUE(keyboard->Press("Left"));
	ASSERT_TRUE(keyboard->Press("Return"));
	EXPECT_TRUE(AlphaActivated());
	EXPECT_TRUE(Wait([&] { return Away(); }));
}

TEST_P(WaylandDockKeyboardTest, UpOpensThePopupAndReturnBringsItsWindow)
{
	ASSERT_EQ(Ctl("focus"), 0);
	ASSERT_TRUE(keyboard->Press("Left"));
	ASSERT_TRUE(keyboard->Press("Up"));
	ASSERT_TRUE(Wait([&] { return Popup().Found(); }));
	ASSERT_TRUE(keyboard->Press("Up"));
	ASSERT_TRUE(keyboard->Press("Return"));
	EXPECT_TRUE(AlphaActivated());
	EXPECT_TRUE(Wait([&] { return !Popup().Found() && Away(); }));
}

TEST_P(WaylandDockKeyboardTest, EscapeGivesTheKeyboardBackToTheToplevelThatHadIt)
{
	ASSERT_EQ(Ctl("focus"), 0);
	ASSERT_TRUE(BetaToldIt(false));
	ASSERT_TRUE(keyboard->Press("Right"));
	ASSERT_TRUE(keyboard->Press("Escape"));
	EXPECT_TRUE(BetaToldIt(true));
	// Once the dock has had the Escape, keys are not its: nothing is chosen.
	ASSERT_TRUE(SyncDock());
	ASSERT_TRUE(keyboard->Press("Left"));
	ASSERT_TRUE(keyboard->Press("Return"));
	ASSERT_TRUE(SyncDock());
	EXPECT_TRUE(Resting());
	// Asked again, it takes it again.
	ASSERT_EQ(Ctl("focus"), 0);
	EXPECT_TRUE(BetaToldIt(false));
	ASSERT_TRUE(keyboard->Press("Escape"));
	EXPECT_TRUE(BetaToldIt(true));
}

TEST_P(WaylandDockKeyboardTest, AKeyboardHeldElsewhereIsAClearFailure)
{
	std::string error;
	holder = KeyboardHolder::Hold(Socket(), &error);
	ASSERT_TRUE(holder) << error;
	ASSERT_TRUE(BetaToldIt(false));
	std::string errors;
	EXPECT_EQ(Ctl("focus", &errors), 1);
	EXPECT_NE(errors.find("holds"), std::string::npos) << errors;
	// Let go, the keyboard goes back to beta, not to the dock.
	holder.reset();
	EXPECT_TRUE(BetaToldIt(true));
	ASSERT_TRUE(SyncDock());
	ASSERT_TRUE(keyboard->Press("Left"));
	ASSERT_TRUE(keyboard->Press("Return"));
	ASSERT_TRUE(SyncDock());
	EXPECT_TRUE(Resting()) << "keyboard mode started though refused";
}
#endif

}  // namespace
}  // namespace wltest
