// A whole session on the virtual desktop, checked step by step on what the
// desktop shows: three applications at start, a fourth launched, its popup
// opened and a window chosen, the bar sliding away and called back from the
// bottom edge, and an application quitting.
#include "DockFixture.h"

#include <Font.h>

namespace {

class Scenario : public DockTest {
};

TEST_F(Scenario, AWholeSession)
{
	vd->AddApp(MakeApp(10, "Alpha", kRed));
	vd->AddApp(MakeApp(20, "Beta", kBlue));
	vd->AddApp(MakeApp(30, "Gamma", kGreen));
	OutputCapture capture;
	capture.Begin();
	StartDock();
	capture.End();
	EXPECT_EQ(capture.Out(), "WATCHING");

	VirtualDesktop::NativeWindow dock = DockWindowState();
	EXPECT_TRUE(dock.shown);
	EXPECT_EQ(dock.frame, BRect(448.5, 707, 575.5, 756)) << dock.frame;
	EXPECT_EQ(ColourBox(dock.last, ShownIconColour(kRed)), IconBox(0, 0, 39));
	EXPECT_EQ(ColourBox(dock.last, ShownIconColour(kBlue)), IconBox(39, 0, 39));
	EXPECT_EQ(ColourBox(dock.last, ShownIconColour(kGreen)), IconBox(78, 0, 39));

	// A fourth application: its icon glides in at the end of the row.
	vd->SetWindows(40, {{41, WindowKind::kNormal, 0, false, "Editor"},
		{42, WindowKind::kNormal, 1, true, "Build log"}});
	capture.Begin();
	vd->LaunchApp(MakeApp(40, "Delta", kYellow));
	Idle();
	capture.End();
	EXPECT_EQ(capture.Err(), "APP lUANCHED\nMODEL IS OK\n");
	dock = DockWindowState();
	EXPECT_EQ(dock.frame, BRect(428.5, 707, 594.5, 756)) << dock.frame;
	EXPECT_EQ(ColourBox(dock.last, ShownIconColour(kYellow)), IconBox(117, 0, 39));

	// Pointing at it opens its popup just above it: two rows, as wide as the
	// wider name, from the icon's left edge 550.5 cut to 550.
	Move(570, 731);
	VirtualDesktop::NativeWindow popup = PopupWindowState();
	ASSERT_TRUE(popup.shown);
	const float width = std::max(BFont().StringWidth("Editor"), BFont().StringWidth("Build log")) + 10;
	EXPECT_EQ(popup.frame, BRect(550, 670, 550 + width, 710)) << popup.frame;

	// Up into the second row, which lights up, and a click on it.
	Move(570, 705);
	Move(560, 695);
	EXPECT_GT(CountPixels(PopupPixels(), Box{0, 21, int32(width) - 1, 39}, IsDarkBlue), 100);
	Click();
	ASSERT_EQ(vd->Actions().size(), 1u);
	EXPECT_EQ(vd->Actions()[0].kind, VirtualDesktop::Action::kBringWindow);
	EXPECT_EQ(vd->Actions()[0].id, 42);
	EXPECT_FALSE(PopupWindowState().shown);
	dock = DockWindowState();
	EXPECT_FALSE(dock.shown);
	EXPECT_EQ(dock.frame.top, 767);
	EXPECT_TRUE(dock.watching);

	// The bottom row near the centre calls it back; elsewhere nothing.
	Move(300, 767);
	EXPECT_FALSE(DockWindowState().shown);
	Move(511, 767);
	dock = DockWindowState();
	EXPECT_TRUE(dock.shown);
	EXPECT_EQ(dock.frame.top, 707);
	EXPECT_FALSE(dock.watching);

	// Beta quits: its icon shrinks away and the others close the gap.
	vd->QuitApp(20);
	Idle();
	dock = DockWindowState();
	EXPECT_EQ(dock.frame, BRect(448.5, 707, 575.5, 756)) << dock.frame;
	EXPECT_EQ(ColourBox(dock.last, ShownIconColour(kRed)), IconBox(0, 0, 39));
	EXPECT_TRUE(ColourBox(dock.last, ShownIconColour(kBlue)).Empty());
	EXPECT_EQ(ColourBox(dock.last, ShownIconColour(kGreen)), IconBox(39, 0, 39));
	EXPECT_EQ(ColourBox(dock.last, ShownIconColour(kYellow)), IconBox(78, 0, 39));

	// Delta's popup now opens from its new place, 453.5 + 78 cut to 531.
	Move(551, 731);
	popup = PopupWindowState();
	EXPECT_TRUE(popup.shown);
	EXPECT_EQ(popup.frame.left, 531);
}

}  // namespace
