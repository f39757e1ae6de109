// A row too long for the main screen: every icon and its spacing shrink by
// one whole size so that the bar fits with a margin of 10 at either end; the
// sensor and the popups stay as they are.
#include "DockFixture.h"

#include <Font.h>

#include <cmath>

namespace {

struct FullCase {
	const char* name;
	BRect screen;
	int apps;
	int size;          // the icons' size and spacing at rest
};

void PrintTo(const FullCase& c, std::ostream* out)
{
	*out << c.name;
}

class FullBar : public DockTest, public ::testing::WithParamInterface<FullCase> {
protected:
	void StartWith(BRect screen, int apps)
	{
		vd->SetMainScreen(screen);
		for (int i = 0; i < apps; i++) {
			uint32 colour = i == 0 ? kRed : i == apps - 1 ? kBlue : kGreen;
			vd->AddApp(MakeApp(100 + i, ("App" + std::to_string(i)).c_str(), colour));
		}
		vd->SetWindows(100, {{1, WindowKind::kNormal, 0, false, "First's window"}});
		StartDock();
	}
};

TEST_P(FullBar, TheRowFitsTheScreenWithItsMargins)
{
	const FullCase& c = GetParam();
	StartWith(c.screen, c.apps);

	VirtualDesktop::NativeWindow dock = DockWindowState();
	float anchorX = (c.screen.left + c.screen.right) / 2;
	int width = c.size * c.apps + 10;
	EXPECT_EQ(dock.frame, BRect(anchorX - width / 2, c.screen.bottom - 60,
		anchorX - width / 2 + width, c.screen.bottom - 11)) << dock.frame;
	EXPECT_GE(dock.frame.left, c.screen.left + 10);
	EXPECT_LE(dock.frame.right, c.screen.right - 10);

	// Icons drawn at their size, centred on the row's line.
	float top = 19 - c.size / 2;
	EXPECT_EQ(ColourBox(dock.last, ShownIconColour(kRed)), IconBox(0, top, c.size));
	EXPECT_EQ(ColourBox(dock.last, ShownIconColour(kBlue)),
		IconBox(c.size * (c.apps - 1), top, c.size));
}

INSTANTIATE_TEST_SUITE_P(Rows, FullBar, ::testing::Values(
	// 25 full icons and the border fit 1024 less the margins (986 of 1004)...
	FullCase{"twenty_five_on_1024", BRect(0, 0, 1023, 767), 25, 39},
	// ...26 do not: 993 / 26 = 38.
	FullCase{"twenty_six_on_1024", BRect(0, 0, 1023, 767), 26, 38},
	// The reported case: 36 on 1280 would be 1415 wide and start at -68.
	FullCase{"thirty_six_on_1280", BRect(0, 0, 1279, 799), 36, 34},
	FullCase{"eighty_on_a_screen_right_of_another", BRect(1024, 0, 2303, 799), 80, 15}),
	[](const ::testing::TestParamInfo<FullCase>& info) { return info.param.name; });

class FullBarUse : public FullBar {
};

TEST_F(FullBarUse, QuitsGiveTheRowItsFullSizeBack)
{
	StartWith(BRect(0, 0, 1023, 767), 26);
	ASSERT_EQ(DockWindowState().frame.Width(), 26 * 38 + 10);
	vd->QuitApp(101);
	Idle();
	VirtualDesktop::NativeWindow dock = DockWindowState();
	EXPECT_EQ(dock.frame.Width(), 25 * 39 + 10);
	EXPECT_EQ(ColourBox(dock.last, ShownIconColour(kBlue)), IconBox(39 * 24, 0, 39));
}

TEST_F(FullBarUse, ThePopupAndTheSensorKeepTheirPlaces)
{
	StartWith(BRect(0, 0, 1279, 799), 36);
	BRect bar = DockWindowState().frame;
	// The first icon: 34 wide, its top 2 below the row's.
	Move(bar.left + 5 + 17, bar.top + 5 + 2 + 17);
	VirtualDesktop::NativeWindow popup = PopupWindowState();
	ASSERT_TRUE(popup.shown);
	float popupWidth = BFont().StringWidth("First's window") + 10;
	float left = std::trunc(bar.left + 5);
	EXPECT_EQ(popup.frame, BRect(left, 742 - 20, left + popupWidth, 742)) << popup.frame;

	// Away, and back from the same 50 columns of the bottom row as ever.
	PostToApp(BMessage(HIDE_DOCK));
	Move(639.5f - 25, 799);
	EXPECT_FALSE(DockWindowState().shown);
	Move(639.5f + 24, 799);
	EXPECT_TRUE(DockWindowState().shown);
	EXPECT_EQ(DockWindowState().frame, bar);
}

}  // namespace
