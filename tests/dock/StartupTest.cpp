// Start-up: where the bar goes on the main screen, which running
// applications get an icon and in which order, and the one line on standard
// output.
#include "DockFixture.h"

#include <Roster.h>

namespace {

struct ScreenCase {
	const char* name;
	BRect screen;
	BPoint anchor;
};

void PrintTo(const ScreenCase& c, std::ostream* out)
{
	*out << c.name;
}


class StartupGeometry : public DockTest, public ::testing::WithParamInterface<ScreenCase> {
};

TEST_P(StartupGeometry, BarIsCreatedBelowTheScreenAndSlidesUpCentred)
{
	const ScreenCase& c = GetParam();
	vd->SetMainScreen(c.screen);
	vd->AddApp(MakeApp(10, "Alpha", kRed));
	StartDock();

	VirtualDesktop::NativeWindow dock = DockWindowState();
	std::vector<VirtualDesktop::Event> created = DockEvents(VirtualDesktop::Event::kCreated);
	ASSERT_EQ(created.size(), 1u);
	// A frame of no width whose top lies below its bottom, kept as given.
	EXPECT_EQ(created[0].frame, BRect(c.anchor.x, c.anchor.y, c.anchor.x, 40)) << created[0].frame;

	// The first slide: shown on the bottom row, then 12 steps of 5 up.
	std::vector<VirtualDesktop::Event> events = vd->History(dock.handle);
	size_t shown = 0;
	while (shown < events.size() && events[shown].kind != VirtualDesktop::Event::kShown)
		shown++;
	ASSERT_LT(shown, events.size());
	EXPECT_EQ(events[shown].frame.top, c.anchor.y);
	std::vector<float> tops;
	for (size_t i = shown + 1; i < events.size() && tops.size() < 12; i++) {
		if (events[i].kind == VirtualDesktop::Event::kFrame) {
			tops.push_back(events[i].frame.top);
			EXPECT_EQ(events[i].frame.left, c.anchor.x);
		}
	}
	ASSERT_EQ(tops.size(), 12u);
	for (int i = 0; i < 12; i++)
		EXPECT_EQ(tops[i], c.anchor.y - 5 * (i + 1)) << "step " << i;

	// At rest around one icon: 49 x 49, centred with an integer halving.
	EXPECT_EQ(dock.frame, BRect(c.anchor.x - 24, c.anchor.y - 60, c.anchor.x + 25,
		c.anchor.y - 11)) << dock.frame;
	EXPECT_TRUE(dock.shown);
	EXPECT_EQ(ColourBox(dock.last, ShownIconColour(kRed)), IconBox(0, 0, 39));
}

INSTANTIATE_TEST_SUITE_P(Screens, StartupGeometry, ::testing::Values(
	ScreenCase{"odd_right_edge", BRect(0, 0, 1023, 767), BPoint(511.5, 767)},
	ScreenCase{"even_right_edge", BRect(0, 0, 1024, 599), BPoint(512, 599)},
	// A main screen right of another: centred on its own midpoint.
	ScreenCase{"right_of_another", BRect(1024, 0, 2047, 767), BPoint(1535.5, 767)},
	ScreenCase{"left_of_origin", BRect(-1280, 0, -1, 1023), BPoint(-640.5, 1023)},
	ScreenCase{"below_another", BRect(0, 768, 1279, 1791), BPoint(639.5, 1791)}),
	[](const ::testing::TestParamInfo<ScreenCase>& info) { return info.param.name; });

class Startup : public DockTest {
};

TEST_F(Startup, RunningApplicationsPassTheFilterInRosterOrder)
{
	using desktop::LaunchFlag;
	struct Entry {
		team_id team;
		const char* name;
		uint32 colour;
		desktop::LaunchFlags flags;
		bool icon;
	};
	const Entry entries[] = {
		{10, "Alpha", kRed, {}, true},
		{11, "Deskbar", kYellow, {}, false},
		{12, "Terminal", kGreen, LaunchFlag::kMultipleLaunch | LaunchFlag::kBackground, true},
		{13, "terminal", kMagenta, LaunchFlag::kMultipleLaunch, false},
		{14, "Tracker", 0xff00ffff, LaunchFlag::kBackground, false},
		{15, "Beta", kBlue, {}, true},
		{16, "Ghost", 0xffff8000, {}, false},     // listed, but the roster has no record
		{17, "Argv", 0xff800000, LaunchFlag::kArgvOnly, false},
		{18, "Exclusive", 0xff008000, LaunchFlag::kExclusiveLaunch, false},
		{19, "Odd", 0xff000080, desktop::LaunchFlags::FromBits(0x100), false},   // no name
	};
	for (const Entry& e : entries)
		vd->AddApp(MakeApp(e.team, e.name, e.colour, e.flags));
	vd->HideRecord(16);
	StartDock();

	VirtualDesktop::NativeWindow dock = DockWindowState();
	EXPECT_EQ(dock.frame.Width(), 127);
	int k = 0;
	for (const Entry& e : entries) {
		Box box = ColourBox(dock.last, ShownIconColour(e.colour));
		if (e.icon) {
			EXPECT_EQ(box, IconBox(39 * k, 0, 39)) << e.name;
			k++;
		} else
			EXPECT_TRUE(box.Empty()) << e.name << " has an icon at " << box;
	}
}

// Applications that start while the dock reads the roster at start: each gets
// exactly one icon, whether the dock hears of it by the list, by its launch
// notice, or both.
struct RaceCase {
	const char* name;
	bool beforeTheList;        // launched just before the list is read, else while
	                           // the first listed application's record is read
	std::vector<uint32> launched;
};

void PrintTo(const RaceCase& c, std::ostream* out)
{
	*out << c.name;
}

class StartupRace : public DockTest, public ::testing::WithParamInterface<RaceCase> {
};

TEST_P(StartupRace, EveryApplicationStartingMeanwhileGetsOneIcon)
{
	const RaceCase& c = GetParam();
	vd->AddApp(MakeApp(10, "Alpha", kRed));
	auto launch = [this, &c] {
		for (size_t i = 0; i < c.launched.size(); i++)
			vd->LaunchApp(MakeApp(team_id(20 + i), ("Late" + std::to_string(i)).c_str(),
				c.launched[i]));
	};
	if (c.beforeTheList)
		vd->BeforeTeams(launch);
	else
		vd->BeforeRecord(launch);
	StartDock();

	VirtualDesktop::NativeWindow dock = DockWindowState();
	EXPECT_EQ(dock.frame.Width(), 39 * (1 + c.launched.size()) + 10) << dock.frame;
	EXPECT_EQ(ColourBox(dock.last, ShownIconColour(kRed)), IconBox(0, 0, 39));
	for (size_t i = 0; i < c.launched.size(); i++)
		EXPECT_EQ(ColourBox(dock.last, ShownIconColour(c.launched[i])),
			IconBox(39 * (i + 1), 0, 39)) << "launched " << i;
	// Every launch notice names a team already in the row or takes it in.
	BWindow* window = DockAppTestAccess::Dock();
	window->LockLooper();
	EXPECT_EQ(window->ChildAt(0)->CountChildren(), int32(1 + c.launched.size()));
	window->UnlockLooper();
}

INSTANTIATE_TEST_SUITE_P(Starts, StartupRace, ::testing::Values(
	RaceCase{"one_while_the_list_is_read", false, {kBlue}},
	RaceCase{"three_while_the_list_is_read", false, {kBlue, kGreen, kMagenta}},
	RaceCase{"one_listed_and_announced", true, {kBlue}},
	RaceCase{"three_listed_and_announced", true, {kBlue, kGreen, kMagenta}}),
	[](const ::testing::TestParamInfo<RaceCase>& info) { return info.param.name; });

TEST_F(Startup, SaysWatchingOnStandardOutputOnly)
{
	vd->AddApp(MakeApp(10, "Alpha", kRed));
	OutputCapture capture;
	capture.Begin();
	StartDock();
	capture.End();
	EXPECT_EQ(capture.Out(), "WATCHING");
	EXPECT_EQ(capture.Err(), "");
}

}  // namespace
