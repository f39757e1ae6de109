// The dock's logic on a desktop of scale 2: its classes still count their
// own pixels (the 5-pixel slide steps, the 25-pixel reach of the sensor, the
// bottom row), and the desktop sees every one of them as 2 x 2.
#include "DockFixture.h"

namespace {

class HiDpi : public DockTest {
protected:
	void SetUp() override
	{
		DockTest::SetUp();
		vd->SetScale(2);
		vd->SetMainScreen(BRect(0, 0, 2047, 1535));   // 1024 x 768 of the dock's pixels
	}

	std::vector<VirtualDesktop::Event> Moves()
	{
		std::vector<VirtualDesktop::Event> moves;
		for (const VirtualDesktop::Event& e : vd->History(DockWindowState().handle))
			if (e.kind == VirtualDesktop::Event::kFrame || e.kind == VirtualDesktop::Event::kHidden)
				moves.push_back(e);
		return moves;
	}
};

TEST_F(HiDpi, TheBarAndItsSlideAreTheDocksPixelsDoubled)
{
	vd->AddApp(MakeApp(10, "Alpha", kRed));
	StartDock();
	// At scale 1 the bar covers columns 487 to 536 and rows 707 to 756.
	EXPECT_EQ(DockWindowState().frame, BRect(974, 1414, 1073, 1513));
	VirtualDesktop::Frame pixels = DockPixels();
	EXPECT_EQ(pixels.width, 100);
	EXPECT_EQ(pixels.height, 100);

	vd->ClearRecords();
	PostToApp(BMessage(HIDE_DOCK));
	std::vector<VirtualDesktop::Event> moves = Moves();
	ASSERT_EQ(moves.size(), 13u);
	for (size_t i = 0; i < 12; i++) {
		EXPECT_EQ(moves[i].kind, VirtualDesktop::Event::kFrame) << i;
		EXPECT_EQ(moves[i].frame.top, 2 * (707 + 5 * (i + 1))) << i;
		EXPECT_EQ(moves[i].frame.left, 974) << i;
	}
	EXPECT_EQ(moves[12].kind, VirtualDesktop::Event::kHidden);
	EXPECT_TRUE(DockWindowState().watching);
}

TEST_F(HiDpi, TheSensorCountsTheDocksPixels)
{
	vd->AddApp(MakeApp(10, "Alpha", kRed));
	StartDock();
	Move(10, 10);
	// The dock's columns 487 to 536 of its bottom row 767: screen columns
	// 974 to 1073 of rows 1534 and 1535.
	const BPoint quiet[] = {{972, 1535}, {1074, 1535}, {1022, 1533}, {1022, 0}};
	const BPoint firing[] = {{974, 1535}, {1073, 1535}, {1022, 1534}};
	for (BPoint p : quiet) {
		SCOPED_TRACE(testing::Message() << "quiet at " << p.x << ", " << p.y);
		if (DockWindowState().shown)
			PostToApp(BMessage(HIDE_DOCK));
		Move(p.x, p.y);
		EXPECT_FALSE(DockWindowState().shown);
	}
	for (BPoint p : firing) {
		SCOPED_TRACE(testing::Message() << "firing at " << p.x << ", " << p.y);
		PostToApp(BMessage(HIDE_DOCK));
		Move(10, 10);
		Move(p.x, p.y);
		EXPECT_TRUE(DockWindowState().shown);
		EXPECT_EQ(DockWindowState().frame.top, 1414);
	}
}

}  // namespace
