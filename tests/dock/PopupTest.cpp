// Hovering an icon and the window-list popup: when it opens and where, which
// ways of leaving close it, its rows, their highlight and their click, and the
// order of what a choice sets off.
#include "DockFixture.h"

#include <Bitmap.h>
#include <Font.h>
#include <TranslationUtils.h>

#include <cmath>

namespace {

// Three icons on the fixture's 1024 x 768 screen: the bar's left edge is at
// 448.5, the row's at 453.5, so icon k covers screen columns 453.5 + 39k to
// 492.5 + 39k and rows 712 to 751.
constexpr float kRowLeft = 453.5;
constexpr float kIconTop = 712;
constexpr team_id kA = 10, kB = 20, kC = 30;

BPoint IconCentre(int k)
{
	return BPoint(kRowLeft + 39 * k + 19.5f, kIconTop + 19.5f);
}

// A screen point given in icon k's own coordinates.
BPoint AtIcon(int k, float x, float y)
{
	return BPoint(kRowLeft + 39 * k + x, kIconTop + y);
}

class Popup : public DockTest {
protected:
	const std::vector<VirtualDesktop::Window> windowsA = {
		{11, WindowKind::kNormal, 0, false, "Mail"},
		{12, WindowKind::kNormal, 0, false, "Inbox of a rather longer name"},
	};

	void SetUp() override
	{
		DockTest::SetUp();
		vd->AddApp(MakeApp(kA, "Alpha", kRed));
		vd->AddApp(MakeApp(kB, "Beta", kBlue));
		vd->AddApp(MakeApp(kC, "Gamma", kGreen));
		vd->SetWindows(kA, windowsA);
		vd->SetWindows(kB, {{21, WindowKind::kNormal, 0, false, "Notes"}});
		StartDock();
		overlay = BTranslationUtils::GetBitmap("images/dock_team_button.png");
		ASSERT_NE(overlay, nullptr);
	}

	void TearDown() override
	{
		delete overlay;
		DockTest::TearDown();
	}

	void MoveTo(BPoint p) { Move(p.x, p.y); }

	float WidestName(const std::vector<VirtualDesktop::Window>& windows)
	{
		float widest = 0;
		for (const VirtualDesktop::Window& w : windows)
			widest = std::max(widest, BFont().StringWidth(w.title.c_str()) + 10);
		return widest;
	}

	// Closes whatever popup is open and clears every hover, from a pointer
	// well away from the bar.
	void Reset()
	{
		Move(100, 100);
		BMessage hide(HIDE_POPUP);
		hide.AddInt32("team_id", -1);
		PostToApp(hide);
		ASSERT_FALSE(PopupWindowState().shown);
	}

	// The overlay's pixel over an icon's opaque colour.
	uint32 Overlaid(uint32 colour, int x, int y)
	{
		const uint8* p = static_cast<const uint8*>(overlay->Bits()) + y * overlay->BytesPerRow() + x * 4;
		double a = p[3] / 255.0;
		uint32 out = 0xff000000;
		const uint8 src[3] = {p[2], p[1], p[0]};
		for (int c = 0; c < 3; c++) {
			int shift = 16 - 8 * c;
			double dst = (colour >> shift) & 0xff;
			out |= uint32(std::lround(src[c] * a + dst * (1 - a))) << shift;
		}
		return out;
	}

	// Whether icon k is drawn with the hover overlay over it.
	bool Hovered(int k, uint32 colour)
	{
		VirtualDesktop::Frame frame = DockPixels();
		uint32 centre = frame.Pixel(5 + 39 * k + 20, 5 + 20);
		uint32 plain = ShownIconColour(colour);
		if (Near(centre, plain))
			return false;
		EXPECT_TRUE(Near(centre, Overlaid(plain, 20, 20))) << std::hex << centre;
		return true;
	}

	// The popup's frame for `rows` rows as wide as `width`, under icon k.
	BRect PopupFrame(int k, float width, int rows)
	{
		float left = std::trunc(kRowLeft + 39 * k);
		return BRect(left, 710 - 20 * rows, left + width, 710);
	}

	// A choice brings its window or team to the front first, then the popup
	// closes, then the bar slides away.
	void ExpectChoiceOrder(size_t actionIndex)
	{
		std::vector<VirtualDesktop::Event> history = vd->History();
		const desktop::WindowHandle dock = DockWindowState().handle;
		const desktop::WindowHandle popup = PopupWindowState().handle;
		const size_t none = history.size();
		size_t popupHidden = none, firstStep = none, dockHidden = none;
		for (size_t i = 0; i < history.size(); i++) {
			const VirtualDesktop::Event& e = history[i];
			if (e.window == popup && e.kind == VirtualDesktop::Event::kHidden && popupHidden == none)
				popupHidden = i;
			if (e.window == dock && e.kind == VirtualDesktop::Event::kFrame && firstStep == none)
				firstStep = i;
			if (e.window == dock && e.kind == VirtualDesktop::Event::kHidden)
				dockHidden = i;
		}
		ASSERT_LT(dockHidden, none);
		EXPECT_LE(actionIndex, popupHidden);
		EXPECT_LT(popupHidden, firstStep);
		EXPECT_LT(firstStep, dockHidden);
		EXPECT_FALSE(PopupWindowState().shown);
		EXPECT_FALSE(DockWindowState().shown);
	}

	BBitmap* overlay = nullptr;
};

TEST_F(Popup, EnteringAnIconOpensItsListJustAboveIt)
{
	MoveTo(IconCentre(0));
	VirtualDesktop::NativeWindow popup = PopupWindowState();
	EXPECT_TRUE(popup.shown);
	// Its left edge is the icon's, 453.5, cut to 453; its bottom 3 below the
	// bar's top at 707.
	EXPECT_EQ(popup.frame, PopupFrame(0, WidestName(windowsA), 2)) << popup.frame;
	EXPECT_TRUE(Hovered(0, kRed));
	EXPECT_FALSE(Hovered(1, kBlue));
	EXPECT_FALSE(Hovered(2, kGreen));
}

struct ExitCase {
	const char* name;
	float x;          // the first point outside, in the icon's coordinates
	float y;
	bool keepsPopup;
};

void PrintTo(const ExitCase& c, std::ostream* out)
{
	*out << c.name;
}


class PopupExit : public Popup, public ::testing::WithParamInterface<ExitCase> {
};

TEST_P(PopupExit, OnlyLeavingUpwardsAwayFromTheCornersKeepsThePopup)
{
	const ExitCase& c = GetParam();
	MoveTo(IconCentre(0));
	ASSERT_TRUE(PopupWindowState().shown);
	MoveTo(AtIcon(0, c.x, c.y));
	EXPECT_EQ(PopupWindowState().shown, c.keepsPopup);
	EXPECT_EQ(Hovered(0, kRed), c.keepsPopup);
	EXPECT_EQ(PopupEvents(VirtualDesktop::Event::kShown).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Exits, PopupExit, ::testing::Values(
	ExitCase{"up_the_middle_into_the_popup", 19.5, -7, true},
	ExitCase{"up_just_inside_the_left_corner", 2, -1, true},
	ExitCase{"up_just_inside_the_right_corner", 37, -1, true},
	ExitCase{"up_at_the_left_corner", 1, -1, false},
	ExitCase{"up_at_the_right_corner", 38, -1, false},
	ExitCase{"down", 19.5, 40, false},
	ExitCase{"left", -1, 20, false}),
	[](const ::testing::TestParamInfo<ExitCase>& info) { return info.param.name; });

TEST_F(Popup, MovingAlongTheRowSwitchesToTheNextIconsPopup)
{
	MoveTo(IconCentre(0));
	MoveTo(IconCentre(1));
	VirtualDesktop::NativeWindow popup = PopupWindowState();
	EXPECT_TRUE(popup.shown);
	EXPECT_EQ(popup.frame, PopupFrame(1, BFont().StringWidth("Notes") + 10, 1)) << popup.frame;
	EXPECT_FALSE(Hovered(0, kRed));
	EXPECT_TRUE(Hovered(1, kBlue));
}

TEST_F(Popup, ComingBackAfterLeavingUpwardsAsksForNoSecondPopup)
{
	MoveTo(IconCentre(0));
	MoveTo(AtIcon(0, 2, -1));
	MoveTo(IconCentre(0));
	EXPECT_TRUE(PopupWindowState().shown);
	EXPECT_EQ(PopupEvents(VirtualDesktop::Event::kShown).size(), 1u);
	EXPECT_TRUE(PopupEvents(VirtualDesktop::Event::kHidden).empty());
	// Still hovered, so an ordinary exit now closes it.
	MoveTo(AtIcon(0, 19.5, 45));
	EXPECT_FALSE(PopupWindowState().shown);
	EXPECT_FALSE(Hovered(0, kRed));
}

TEST_F(Popup, RowsAreAsWideAsTheWidestNameAndLightUpUnderThePointer)
{
	MoveTo(IconCentre(0));
	VirtualDesktop::NativeWindow popup = PopupWindowState();
	const float width = WidestName(windowsA);
	ASSERT_EQ(popup.frame, PopupFrame(0, width, 2));
	const int32 pixelWidth = int32(std::floor(width)) + 1;
	EXPECT_EQ(popup.last.width, pixelWidth);
	EXPECT_EQ(popup.last.height, 41);
	const Box row0{0, 0, pixelWidth - 1, 19};
	const Box row1{0, 21, pixelWidth - 1, 39};

	// Not lit yet: black text on the plain row.
	EXPECT_EQ(CountPixels(popup.last, row0, IsDarkBlue), 0);
	EXPECT_GT(CountPixels(popup.last, row0, IsDark), 5);
	EXPECT_EQ(CountPixels(popup.last, row0, IsWhite), 0);

	// Up into the first row: the image fills exactly that row, text in white.
	MoveTo(BPoint(popup.frame.left + 20, popup.frame.top + 10));
	VirtualDesktop::Frame lit = PopupPixels();
	Box blue;
	blue.left = lit.width;
	blue.top = lit.height;
	blue.right = blue.bottom = -1;
	for (int32 y = 0; y < lit.height; y++) {
		for (int32 x = 0; x < lit.width; x++) {
			if (IsDarkBlue(lit.Pixel(x, y))) {
				blue.left = std::min(blue.left, x);
				blue.top = std::min(blue.top, y);
				blue.right = std::max(blue.right, x);
				blue.bottom = std::max(blue.bottom, y);
			}
		}
	}
	EXPECT_EQ(blue, row0);
	EXPECT_GT(CountPixels(lit, row0, IsWhite), 5);
	EXPECT_EQ(CountPixels(lit, row1, IsDarkBlue), 0);

	// On to the second row: the first goes back to black text, no image.
	MoveTo(BPoint(popup.frame.left + 20, popup.frame.top + 30));
	lit = PopupPixels();
	EXPECT_EQ(CountPixels(lit, row0, IsDarkBlue), 0);
	EXPECT_EQ(CountPixels(lit, row0, IsWhite), 0);
	EXPECT_GT(CountPixels(lit, row0, IsDark), 5);
	EXPECT_GT(CountPixels(lit, Box{0, 21, pixelWidth - 1, 40}, IsDarkBlue),
		(pixelWidth * 20) / 2);
	EXPECT_GT(CountPixels(lit, row1, IsWhite), 5);
	EXPECT_TRUE(PopupWindowState().shown);
}

TEST_F(Popup, AWindowWithAnEmptyNameGetsARowTenWide)
{
	vd->SetWindows(kC, {{31, WindowKind::kNormal, 0, false, ""}});
	MoveTo(IconCentre(2));
	VirtualDesktop::NativeWindow popup = PopupWindowState();
	EXPECT_TRUE(popup.shown);
	EXPECT_EQ(popup.frame, PopupFrame(2, 10, 1)) << popup.frame;
}

// Where the pointer goes after it has come up from the icon into the popup.
struct PaneCase {
	const char* name;
	float dx;          // from the popup's right edge when fromRight, else its left
	bool fromRight;
	float dy;          // from the popup's bottom edge
	bool inside;
};

void PrintTo(const PaneCase& c, std::ostream* out)
{
	*out << c.name;
}


class PopupPane : public Popup, public ::testing::WithParamInterface<PaneCase> {
};

TEST_P(PopupPane, LeavingThePopupAfterBeingInsideClosesIt)
{
	const PaneCase& c = GetParam();
	MoveTo(IconCentre(0));
	BRect frame = PopupWindowState().frame;
	// Up into the popup, then about over its rows: nothing closes it.
	MoveTo(AtIcon(0, 19.5, -10));
	MoveTo(BPoint(frame.left + 5, frame.top + 5));
	MoveTo(BPoint(frame.left + 30, frame.top + 25));
	ASSERT_TRUE(PopupWindowState().shown);

	MoveTo(BPoint((c.fromRight ? frame.right : frame.left) + c.dx, frame.bottom + c.dy));
	EXPECT_EQ(PopupWindowState().shown, c.inside);
	// The icon was left upwards: only the popup's own leave resets it.
	EXPECT_EQ(Hovered(0, kRed), c.inside);
}

INSTANTIATE_TEST_SUITE_P(Points, PopupPane, ::testing::Values(
	PaneCase{"on_the_right_edge", 0, true, -10, true},
	PaneCase{"on_the_bottom_edge", 20, false, 0, true},
	PaneCase{"on_the_left_edge", 0, false, -10, true},
	PaneCase{"past_the_right_edge", 1, true, -10, false},
	PaneCase{"below_the_bottom_edge", 20, false, 1, false},
	PaneCase{"left_of_it", -1, false, -10, false},
	PaneCase{"far_away", -300, false, -400, false}),
	[](const ::testing::TestParamInfo<PaneCase>& info) { return info.param.name; });

// Where the pointer goes after it left icon 0 upwards without entering the
// popup. The popup of the fixture's first team is two rows, 670 to 710; the icon 712 to 751.
struct UpwardCase {
	const char* name;
	std::vector<BPoint> path;   // after the icon's centre, in screen coordinates
	bool keepsPopup;
};

void PrintTo(const UpwardCase& c, std::ostream* out)
{
	*out << c.name;
}

class PopupUpward : public Popup, public ::testing::WithParamInterface<UpwardCase> {
};

TEST_P(PopupUpward, LeavingThePairOfIconAndPopupClosesIt)
{
	const UpwardCase& c = GetParam();
	MoveTo(IconCentre(0));
	ASSERT_TRUE(PopupWindowState().shown);
	for (BPoint p : c.path)
		MoveTo(p);
	EXPECT_EQ(PopupWindowState().shown, c.keepsPopup);
	EXPECT_EQ(Hovered(0, kRed), c.keepsPopup);
	EXPECT_EQ(PopupEvents(VirtualDesktop::Event::kShown).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Paths, PopupUpward, ::testing::Values(
	// One motion from the icon's centre to just above the popup.
	UpwardCase{"flick_over_the_popup", {AtIcon(0, 19.5, -45)}, false},
	UpwardCase{"flick_far_away", {AtIcon(0, 19.5, -300)}, false},
	// Into the gap between icon and popup, then sideways out of it.
	UpwardCase{"gap_then_sideways", {AtIcon(0, 19.5, -1), AtIcon(0, 80, -1)}, false},
	UpwardCase{"gap_then_away", {AtIcon(0, 2, -1), BPoint(100, 100), BPoint(900, 300)}, false},
	// Staying in the pair keeps it.
	UpwardCase{"gap_only", {AtIcon(0, 19.5, -1)}, true},
	UpwardCase{"gap_then_back_on_the_icon", {AtIcon(0, 19.5, -1), IconCentre(0)}, true},
	UpwardCase{"straight_into_the_popup", {AtIcon(0, 19.5, -1), AtIcon(0, 19.5, -5)}, true}),
	[](const ::testing::TestParamInfo<UpwardCase>& info) { return info.param.name; });

TEST_F(Popup, AFlickedPopupClosesOnceAndTheIconOpensItAgain)
{
	MoveTo(IconCentre(0));
	MoveTo(AtIcon(0, 19.5, -300));
	ASSERT_FALSE(PopupWindowState().shown);
	// Further movements away ask for nothing more.
	Move(100, 100);
	EXPECT_EQ(PopupEvents(VirtualDesktop::Event::kHidden).size(), 1u);
	EXPECT_EQ(DockAppTestAccess::Status(), STATE_SHOWING);
	// Back on the icon, the popup opens as the first time.
	MoveTo(IconCentre(0));
	EXPECT_TRUE(PopupWindowState().shown);
	EXPECT_EQ(PopupWindowState().frame, PopupFrame(0, WidestName(windowsA), 2));
	EXPECT_EQ(PopupEvents(VirtualDesktop::Event::kShown).size(), 2u);
}

// The row changing under an open popup: the popup closes before the icons
// move, and the icon that the pointer then rests on opens its own.
struct RowChangeCase {
	const char* name;
	bool launch;       // of a fourth team, else a quit of `team`
	team_id team;
	const char* title; // the one window of the team whose icon is then under the pointer
};

void PrintTo(const RowChangeCase& c, std::ostream* out)
{
	*out << c.name;
}

class PopupRowChange : public Popup, public ::testing::WithParamInterface<RowChangeCase> {
};

TEST_P(PopupRowChange, ClosesThePopupAndTheIconUnderThePointerOpensItsOwn)
{
	const RowChangeCase& c = GetParam();
	vd->SetWindows(kB, {{21, WindowKind::kNormal, 0, false, "Notes"}});
	vd->SetWindows(kC, {{31, WindowKind::kNormal, 0, false, "Sketch"}});
	vd->SetWindows(40, {{41, WindowKind::kNormal, 0, false, "Delta's"}});
	// On B's icon, at its left edge plus half a pixel: column 512 of the screen.
	MoveTo(IconCentre(1));
	ASSERT_TRUE(PopupWindowState().shown);
	vd->ClearRecords();
	if (c.launch)
		vd->LaunchApp(MakeApp(c.team, "Delta", kMagenta));
	else
		vd->QuitApp(c.team);
	Idle();
	EXPECT_FALSE(PopupWindowState().shown);
	EXPECT_EQ(DockAppTestAccess::Status(), STATE_SHOWING);

	// Closed before the bar changed at all.
	std::vector<VirtualDesktop::Event> history = vd->History();
	const desktop::WindowHandle dock = DockWindowState().handle;
	const desktop::WindowHandle popup = PopupWindowState().handle;
	size_t hidden = history.size(), firstFrame = history.size();
	for (size_t i = 0; i < history.size(); i++) {
		if (history[i].window == popup && history[i].kind == VirtualDesktop::Event::kHidden
			&& hidden == history.size())
			hidden = i;
		if (history[i].window == dock && history[i].kind == VirtualDesktop::Event::kFrame
			&& firstFrame == history.size())
			firstFrame = i;
	}
	ASSERT_LT(firstFrame, history.size());
	EXPECT_LT(hidden, firstFrame);

	// The icon now under the pointer, from column 511.5, opens its popup on
	// the next movement.
	Move(513, kIconTop + 19.5f);
	VirtualDesktop::NativeWindow shown = PopupWindowState();
	EXPECT_TRUE(shown.shown);
	EXPECT_EQ(shown.frame, BRect(511, 690, 511 + BFont().StringWidth(c.title) + 10, 710))
		<< shown.frame;
	EXPECT_EQ(vd->Actions().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Changes, PopupRowChange, ::testing::Values(
	RowChangeCase{"a_launch", true, 40, "Sketch"},
	RowChangeCase{"a_quit_right_of_it", false, kC, "Notes"},
	RowChangeCase{"a_quit_left_of_it", false, kA, "Sketch"}),
	[](const ::testing::TestParamInfo<RowChangeCase>& info) { return info.param.name; });

TEST_F(Popup, ClickOnARowBringsThatWindowThenClosesThenSlidesAway)
{
	MoveTo(IconCentre(0));
	BRect frame = PopupWindowState().frame;
	MoveTo(AtIcon(0, 19.5, -5));
	MoveTo(BPoint(frame.left + 10, frame.top + 30));
	vd->ClearRecords();
	Click();

	std::vector<RecordingDesktop::TimedAction> actions = vd->TimedActions();
	ASSERT_EQ(actions.size(), 1u);
	EXPECT_EQ(actions[0].action.kind, VirtualDesktop::Action::kBringWindow);
	EXPECT_EQ(actions[0].action.id, 12);

	ExpectChoiceOrder(actions[0].historyIndex);

	// The icon was reset: back in view, pointing at it asks for the popup
	// again; and the new popup is armed afresh, so moving on within the icon,
	// outside the popup, leaves it open.
	PostToApp(BMessage(SHOW_DOCK));
	Move(100, 100);
	MoveTo(IconCentre(0));
	MoveTo(AtIcon(0, 25, 25));
	EXPECT_TRUE(PopupWindowState().shown);
	EXPECT_TRUE(Hovered(0, kRed));
}

TEST_F(Popup, ClickOnAnIconBringsTheTeamThenClosesThenSlidesAway)
{
	MoveTo(IconCentre(1));
	ASSERT_TRUE(PopupWindowState().shown);
	vd->ClearRecords();
	Click();

	std::vector<RecordingDesktop::TimedAction> actions = vd->TimedActions();
	ASSERT_EQ(actions.size(), 1u);
	EXPECT_EQ(actions[0].action.kind, VirtualDesktop::Action::kBringTeam);
	EXPECT_EQ(actions[0].action.id, kB);
	ExpectChoiceOrder(actions[0].historyIndex);

	PostToApp(BMessage(SHOW_DOCK));
	Move(100, 100);
	MoveTo(IconCentre(1));
	EXPECT_TRUE(PopupWindowState().shown);
}

TEST_F(Popup, ANewRequestReplacesTheOpenPopupAndResetsItsIcon)
{
	MoveTo(IconCentre(0));
	MoveTo(AtIcon(0, 2, -1));
	ASSERT_TRUE(Hovered(0, kRed));
	vd->ClearRecords();

	BMessage show(SHOW_POPUP);
	show.AddInt32("team_id", kB);
	show.AddInt32("xpos", 492);
	PostToApp(show);
	VirtualDesktop::NativeWindow popup = PopupWindowState();
	EXPECT_TRUE(popup.shown);
	EXPECT_EQ(popup.frame, PopupFrame(1, BFont().StringWidth("Notes") + 10, 1)) << popup.frame;
	EXPECT_FALSE(Hovered(0, kRed));
	std::vector<VirtualDesktop::Event> events = vd->History(popup.handle);
	std::vector<VirtualDesktop::Event::Kind> kinds;
	for (const VirtualDesktop::Event& e : events) {
		if (e.kind == VirtualDesktop::Event::kShown || e.kind == VirtualDesktop::Event::kHidden)
			kinds.push_back(e.kind);
	}
	EXPECT_EQ(kinds, (std::vector<VirtualDesktop::Event::Kind>{VirtualDesktop::Event::kHidden,
		VirtualDesktop::Event::kShown}));
}

TEST_F(Popup, ATeamWithoutListedWindowsShowsNoPopupButCountsAsOpen)
{
	MoveTo(IconCentre(2));
	VirtualDesktop::NativeWindow popup = PopupWindowState();
	EXPECT_FALSE(popup.shown);
	EXPECT_TRUE(PopupEvents(VirtualDesktop::Event::kShown).empty());
	// Moved all the same: no rows, so its corner goes 3 below the bar's top.
	EXPECT_EQ(popup.frame.left, 531);
	EXPECT_EQ(popup.frame.top, 710);
	EXPECT_EQ(DockAppTestAccess::Status(), STATE_SHOWING_POPUP);
	EXPECT_TRUE(Hovered(2, kGreen));

	MoveTo(AtIcon(2, 19.5, 45));
	EXPECT_EQ(DockAppTestAccess::Status(), STATE_SHOWING);
	EXPECT_FALSE(Hovered(2, kGreen));
}

TEST_F(Popup, ClosingForAnotherTeamClosesThePopupButResetsOnlyThatIcon)
{
	MoveTo(IconCentre(1));
	MoveTo(AtIcon(1, 2, -1));
	ASSERT_TRUE(PopupWindowState().shown);

	BMessage hide(HIDE_POPUP);
	hide.AddInt32("team_id", kA);
	PostToApp(hide);
	EXPECT_FALSE(PopupWindowState().shown);
	EXPECT_TRUE(Hovered(1, kBlue));
	EXPECT_EQ(DockAppTestAccess::Status(), STATE_SHOWING);

	// Closing again while none is open changes nothing, not even the hover.
	BMessage again(HIDE_POPUP);
	again.AddInt32("team_id", kB);
	PostToApp(again);
	EXPECT_TRUE(Hovered(1, kBlue));
}

struct AnchorCase {
	const char* name;
	float screenBottom;
	float popupBottom;
};

void PrintTo(const AnchorCase& c, std::ostream* out)
{
	*out << c.name;
}


class PopupPlacement : public DockTest, public ::testing::WithParamInterface<AnchorCase> {
};

TEST_P(PopupPlacement, SitsOnTheBarTopCutToAWholeRow)
{
	const AnchorCase& c = GetParam();
	vd->SetMainScreen(BRect(0, 0, 1023, c.screenBottom));
	vd->AddApp(MakeApp(kA, "Alpha", kRed));
	vd->SetWindows(kA, {{11, WindowKind::kNormal, 0, false, "Mail"},
		{12, WindowKind::kNormal, 0, false, "News"}});
	StartDock();

	BMessage show(SHOW_POPUP);
	show.AddInt32("team_id", kA);
	show.AddInt32("xpos", 100);
	PostToApp(show);
	VirtualDesktop::NativeWindow popup = PopupWindowState();
	ASSERT_TRUE(popup.shown);
	EXPECT_EQ(popup.frame.left, 100);
	EXPECT_EQ(popup.frame.bottom, c.popupBottom);
	EXPECT_EQ(popup.frame.top, c.popupBottom - 40);
}

INSTANTIATE_TEST_SUITE_P(Anchors, PopupPlacement, ::testing::Values(
	AnchorCase{"bottom_767", 767, 710},
	AnchorCase{"bottom_599", 599, 542},
	AnchorCase{"bottom_600_5", 600.5f, 543}),
	[](const ::testing::TestParamInfo<AnchorCase>& info) { return info.param.name; });

}  // namespace
