// Launch and quit notices: the lines on standard error, the bar sliding in,
// icons added at the end or shrunk away, duplicates and unknown teams.
#include "DockFixture.h"

#include <AppDefs.h>
#include <Roster.h>

namespace {

class RosterNotices : public DockTest {
protected:
	// Slides the bar away and forgets what the desktop recorded so far.
	void HideBar()
	{
		PostToApp(BMessage(HIDE_DOCK));
		ASSERT_FALSE(DockWindowState().shown);
		vd->ClearRecords();
	}

	// The tops of the dock's frame changes, in order.
	std::vector<float> FrameTops()
	{
		std::vector<float> tops;
		for (const VirtualDesktop::Event& e : DockEvents(VirtualDesktop::Event::kFrame))
			tops.push_back(e.frame.top);
		return tops;
	}

	void ExpectSlideIn()
	{
		ASSERT_EQ(DockEvents(VirtualDesktop::Event::kShown).size(), 1u);
		std::vector<float> tops = FrameTops();
		ASSERT_GE(tops.size(), 12u);
		for (int i = 0; i < 12; i++)
			EXPECT_EQ(tops[i], 767 - 5 * (i + 1)) << "step " << i;
		EXPECT_TRUE(DockWindowState().shown);
	}
};

TEST_F(RosterNotices, LaunchPrintsTheVerdictAndAddsOnlyAcceptedApps)
{
	struct Case {
		const char* what;
		VirtualDesktop::App app;
		bool listed;        // false: a bare notice for a team the roster does not know
		bool recordHidden;  // the roster lists the team but gives no record
		bool accepted;
	};
	using desktop::LaunchFlag;
	const Case cases[] = {
		{"plain", MakeApp(20, "Gamma", kGreen), true, false, true},
		{"Deskbar", MakeApp(21, "Deskbar", kYellow), true, false, false},
		{"Terminal with flags", MakeApp(22, "Terminal", kBlue, LaunchFlag::kBackground),
			true, false, true},
		{"TERMINAL with flags", MakeApp(23, "TERMINAL", kMagenta, LaunchFlag::kMultipleLaunch),
			true, false, false},
		{"flags", MakeApp(24, "Other", 0xff00ffff, LaunchFlag::kExclusiveLaunch),
			true, false, false},
		{"unknown team", MakeApp(99, "Nobody", 0xff800000), false, false, false},
		{"no record", MakeApp(25, "Hidden", 0xff008000), true, true, false},
	};
	vd->AddApp(MakeApp(10, "Alpha", kRed));
	StartDock();

	int icons = 1;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		if (c.recordHidden)
			vd->HideRecord(c.app.team);
		OutputCapture capture;
		capture.Begin();
		if (c.listed)
			vd->LaunchApp(c.app);
		else
			vd->SendNotice(B_SOME_APP_LAUNCHED, c.app.team);
		Idle();
		capture.End();

		EXPECT_EQ(capture.Err(), c.accepted ? "APP lUANCHED\nMODEL IS OK\n"
			: "APP lUANCHED\nMODEL IS NOT ok\n");
		EXPECT_EQ(capture.Out(), "");
		if (c.accepted)
			icons++;
		VirtualDesktop::NativeWindow dock = DockWindowState();
		EXPECT_EQ(dock.frame.Width(), 39 * icons + 10);
		Box box = ColourBox(dock.last, ShownIconColour(c.app.iconColour));
		if (c.accepted)
			EXPECT_EQ(box, IconBox(39 * (icons - 1), 0, 39));   // at the end of the row
		else
			EXPECT_TRUE(box.Empty()) << box;
	}
}

TEST_F(RosterNotices, AcceptedLaunchSlidesTheBarInAndRefusedOneDoesNot)
{
	vd->AddApp(MakeApp(10, "Alpha", kRed));
	vd->AddApp(MakeApp(11, "Beta", kBlue));
	StartDock();
	HideBar();

	vd->LaunchApp(MakeApp(12, "Deskbar", kYellow));
	Idle();
	EXPECT_FALSE(DockWindowState().shown);
	EXPECT_TRUE(DockEvents(VirtualDesktop::Event::kShown).empty());

	vd->LaunchApp(MakeApp(13, "Gamma", kGreen));
	Idle();
	ExpectSlideIn();
	VirtualDesktop::NativeWindow dock = DockWindowState();
	EXPECT_EQ(dock.frame, BRect(511.5 - 63, 707, 511.5 - 63 + 127, 756)) << dock.frame;
	EXPECT_EQ(ColourBox(dock.last, ShownIconColour(kRed)), IconBox(0, 0, 39));
	EXPECT_EQ(ColourBox(dock.last, ShownIconColour(kBlue)), IconBox(39, 0, 39));
	EXPECT_EQ(ColourBox(dock.last, ShownIconColour(kGreen)), IconBox(78, 0, 39));
}

TEST_F(RosterNotices, QuitSlidesInAndShrinksThatIconWhileTheRestCloseUp)
{
	vd->AddApp(MakeApp(10, "Alpha", kRed));
	vd->AddApp(MakeApp(11, "Beta", kBlue));
	vd->AddApp(MakeApp(12, "Gamma", kGreen));
	StartDock();
	HideBar();

	OutputCapture capture;
	capture.Begin();
	vd->QuitApp(11);
	Idle();
	capture.End();
	EXPECT_EQ(capture.Err(), "");

	ExpectSlideIn();
	VirtualDesktop::NativeWindow dock = DockWindowState();
	EXPECT_EQ(dock.frame, BRect(511.5 - 44, 707, 511.5 - 44 + 88, 756)) << dock.frame;
	EXPECT_EQ(ColourBox(dock.last, ShownIconColour(kRed)), IconBox(0, 0, 39));
	EXPECT_TRUE(ColourBox(dock.last, ShownIconColour(kBlue)).Empty());
	EXPECT_EQ(ColourBox(dock.last, ShownIconColour(kGreen)), IconBox(39, 0, 39));
}

TEST_F(RosterNotices, QuitOfATeamWithoutIconOnlySlidesIn)
{
	vd->AddApp(MakeApp(10, "Alpha", kRed));
	vd->AddApp(MakeApp(11, "Deskbar", kYellow));
	StartDock();

	for (team_id team : {11, 77}) {
		SCOPED_TRACE(team);
		HideBar();
		vd->QuitApp(team);
		Idle();
		ExpectSlideIn();
		// The slide, and no animation after it.
		EXPECT_EQ(FrameTops().size(), 12u);
		EXPECT_EQ(DockWindowState().frame, BRect(487.5, 707, 536.5, 756));
	}
}

TEST_F(RosterNotices, ATeamThatComesBackLosesItsLiveIconOnTheNextQuit)
{
	vd->AddApp(MakeApp(10, "Alpha", kRed));
	StartDock();
	vd->QuitApp(10);
	Idle();
	// The same team back again: a new model and a new icon, with the
	// picture the roster shows now.
	vd->LaunchApp(MakeApp(10, "Alpha", kGreen));
	Idle();
	VirtualDesktop::NativeWindow dock = DockWindowState();
	EXPECT_EQ(dock.frame.Width(), 49);
	EXPECT_TRUE(ColourBox(dock.last, ShownIconColour(kRed)).Empty());
	EXPECT_EQ(ColourBox(dock.last, ShownIconColour(kGreen)), IconBox(0, 0, 39));

	// The next quit takes the live icon, not the removed one again.
	vd->QuitApp(10);
	Idle();
	dock = DockWindowState();
	EXPECT_EQ(dock.frame, BRect(511.5 - 5, 707, 511.5 + 5, 756)) << dock.frame;
	EXPECT_TRUE(ColourBox(dock.last, ShownIconColour(kGreen)).Empty());

	// Nothing left to remove: the bar stays as it is.
	vd->ClearRecords();
	vd->SendNotice(B_SOME_APP_QUIT, 10);
	Idle();
	EXPECT_TRUE(DockEvents(VirtualDesktop::Event::kFrame).empty());
}

TEST_F(RosterNotices, ALaunchNoticeForATeamWithAnIconAddsNoSecond)
{
	vd->AddApp(MakeApp(10, "Alpha", kRed));
	StartDock();
	vd->ClearRecords();
	OutputCapture capture;
	capture.Begin();
	vd->LaunchApp(MakeApp(10, "Alpha", kGreen));
	Idle();
	capture.End();
	EXPECT_EQ(capture.Err(), "APP lUANCHED\nMODEL IS OK\n");
	// No animation: the row is as it was, with the icon it had.
	EXPECT_TRUE(DockEvents(VirtualDesktop::Event::kFrame).empty());
	VirtualDesktop::NativeWindow dock = DockWindowState();
	EXPECT_EQ(dock.frame.Width(), 49);
	EXPECT_EQ(ColourBox(dock.last, ShownIconColour(kRed)), IconBox(0, 0, 39));

	// One quit is enough to take it.
	vd->QuitApp(10);
	Idle();
	EXPECT_EQ(DockWindowState().frame.Width(), 10);
}

}  // namespace
