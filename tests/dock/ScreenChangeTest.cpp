// A main screen whose frame changes while the dock runs (a resize, a monitor
// docked or undocked, another primary): the bar and the spot that calls it
// back follow at once, shown or away, and an open popup closes.
#include "DockFixture.h"

#include <AppDefs.h>

#include <cmath>

namespace {

constexpr team_id kA = 10, kB = 20, kC = 30;

struct ScreenMove {
	const char* name;
	BRect from;
	BRect to;
};

void PrintTo(const ScreenMove& c, std::ostream* out)
{
	*out << c.name;
}

class ScreenChange : public DockTest, public ::testing::WithParamInterface<ScreenMove> {
protected:
	void StartOn(BRect screen)
	{
		vd->SetMainScreen(screen);
		vd->AddApp(MakeApp(kA, "Alpha", kRed));
		vd->AddApp(MakeApp(kB, "Beta", kBlue));
		vd->AddApp(MakeApp(kC, "Gamma", kGreen));
		vd->SetWindows(kA, {{11, WindowKind::kNormal, 0, false, "Mail"}});
		StartDock();
	}

	// Three icons at rest: 127 wide, centred on the midpoint with the
	// integer halving of the snap.
	static BRect RestingBar(BRect screen, bool shown)
	{
		float anchorX = (screen.left + screen.right) / 2;
		float top = shown ? screen.bottom - 60 : screen.bottom;
		return BRect(anchorX - 63, top, anchorX - 63 + 127, top + 49);
	}

	static float AnchorX(BRect screen) { return (screen.left + screen.right) / 2; }
};

TEST_P(ScreenChange, AShownBarMovesAtOnceToTheNewBottomCentre)
{
	const ScreenMove& c = GetParam();
	StartOn(c.from);
	ASSERT_EQ(DockWindowState().frame, RestingBar(c.from, true));

	vd->ClearRecords();
	vd->SetMainScreen(c.to);
	Idle();
	VirtualDesktop::NativeWindow dock = DockWindowState();
	EXPECT_TRUE(dock.shown);
	EXPECT_EQ(dock.frame, RestingBar(c.to, true)) << dock.frame;
	// At once: no slide and no animation on the way.
	EXPECT_LE(DockEvents(VirtualDesktop::Event::kFrame).size(), 2u);
	// The icons are where they were in the bar.
	EXPECT_EQ(ColourBox(dock.last, ShownIconColour(kRed)), IconBox(0, 0, 39));
	EXPECT_EQ(ColourBox(dock.last, ShownIconColour(kGreen)), IconBox(78, 0, 39));

	// The popup opens over the icon at its new place.
	Move(dock.frame.left + 5 + 19.5f, dock.frame.top + 5 + 19.5f);
	VirtualDesktop::NativeWindow popup = PopupWindowState();
	EXPECT_TRUE(popup.shown);
	EXPECT_EQ(popup.frame.bottom, c.to.bottom - 60 + 3) << popup.frame;
	EXPECT_EQ(popup.frame.left, std::trunc(dock.frame.left + 5)) << popup.frame;
}

TEST_P(ScreenChange, ABarAwayWaitsAtTheNewBottomAndTheNewSpotCallsItBack)
{
	const ScreenMove& c = GetParam();
	StartOn(c.from);
	PostToApp(BMessage(HIDE_DOCK));
	ASSERT_FALSE(DockWindowState().shown);

	vd->SetMainScreen(c.to);
	Idle();
	VirtualDesktop::NativeWindow dock = DockWindowState();
	EXPECT_FALSE(dock.shown);
	EXPECT_TRUE(dock.watching);
	EXPECT_EQ(dock.frame, RestingBar(c.to, false)) << dock.frame;

	// The old spot is quiet unless it is also the new one.
	BPoint old(AnchorX(c.from), c.from.bottom);
	BPoint now(AnchorX(c.to), c.to.bottom);
	if (old.y != now.y || std::abs(old.x - now.x) >= 25) {
		Move(old.x, old.y);
		EXPECT_FALSE(DockWindowState().shown);
	}
	Move(now.x, now.y);
	dock = DockWindowState();
	EXPECT_TRUE(dock.shown);
	EXPECT_EQ(dock.frame, RestingBar(c.to, true)) << dock.frame;
}

TEST_P(ScreenChange, AnOpenPopupCloses)
{
	const ScreenMove& c = GetParam();
	StartOn(c.from);
	BRect bar = DockWindowState().frame;
	Move(bar.left + 5 + 19.5f, bar.top + 5 + 19.5f);
	ASSERT_TRUE(PopupWindowState().shown);

	vd->SetMainScreen(c.to);
	Idle();
	EXPECT_FALSE(PopupWindowState().shown);
	EXPECT_EQ(DockAppTestAccess::Status(), STATE_SHOWING);
	// The icon lost its hover too: its plain colour shows at its centre.
	VirtualDesktop::Frame pixels = DockPixels();
	EXPECT_TRUE(Near(pixels.Pixel(5 + 20, 5 + 20), ShownIconColour(kRed)));
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenChange, ::testing::Values(
	ScreenMove{"shrinks", BRect(0, 0, 1279, 799), BRect(0, 0, 1023, 767)},
	ScreenMove{"grows", BRect(0, 0, 1023, 767), BRect(0, 0, 1279, 799)},
	ScreenMove{"another_primary_to_the_right", BRect(0, 0, 1279, 799),
		BRect(1280, 0, 3199, 1079)},
	ScreenMove{"only_taller", BRect(0, 0, 1023, 599), BRect(0, 0, 1023, 767)}),
	[](const ::testing::TestParamInfo<ScreenMove>& info) { return info.param.name; });

class ScreenNotice : public DockTest {
};

TEST_F(ScreenNotice, AFrameThatDidNotChangeMovesNothing)
{
	vd->AddApp(MakeApp(kA, "Alpha", kRed));
	StartDock();
	vd->ClearRecords();
	vd->SetMainScreen(BRect(0, 0, 1023, 767));
	Idle();
	EXPECT_TRUE(DockEvents(VirtualDesktop::Event::kFrame).empty());
}

TEST_F(ScreenNotice, ANoticeWithoutItsFrameIsDropped)
{
	vd->AddApp(MakeApp(kA, "Alpha", kRed));
	StartDock();
	vd->ClearRecords();
	PostToApp(BMessage(B_SCREEN_CHANGED));
	BMessage wrongType(B_SCREEN_CHANGED);
	wrongType.AddPoint("frame", BPoint(10, 10));
	PostToApp(wrongType);
	EXPECT_TRUE(DockEvents(VirtualDesktop::Event::kFrame).empty());
	EXPECT_EQ(DockWindowState().frame, BRect(487.5, 707, 536.5, 756));
}

}  // namespace
