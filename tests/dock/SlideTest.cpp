// The slides: 12 steps of 5 pixels each way, the sensor that watches the
// pointer exactly while the bar is away, and the spot that calls it back.
#include "DockFixture.h"

namespace {

// Its helpers read the dock's recorded events, so a test clears the records before a slide and
// looks at them once it is over.
class Slide : public DockTest {
protected:
	// Frame changes, shows and hides in the order they were recorded. Other kinds of event are
	// left out, so a slide is exactly 13 entries and a count finds an extra move as well as a
	// missing one.
	std::vector<VirtualDesktop::Event> Moves()
	{
		std::vector<VirtualDesktop::Event> moves;
		for (const VirtualDesktop::Event& e : vd->History(DockWindowState().handle)) {
			if (e.kind == VirtualDesktop::Event::kFrame || e.kind == VirtualDesktop::Event::kShown
				|| e.kind == VirtualDesktop::Event::kHidden) {
				moves.push_back(e);
			}
		}
		return moves;
	}

	// 12 frame changes of 5 from `from`, each at least the pause after the last.
	void ExpectSteps(const std::vector<VirtualDesktop::Event>& moves, size_t first,
		float from, float step)
	{
		// Guards the indexing below. A failed ASSERT leaves only this helper, and the calling test
		// goes on.
		ASSERT_GE(moves.size(), first + 12);
		for (size_t i = 0; i < 12; i++) {
			const VirtualDesktop::Event& e = moves[first + i];
			EXPECT_EQ(e.kind, VirtualDesktop::Event::kFrame) << "step " << i;
			EXPECT_EQ(e.frame.top, from + step * (i + 1)) << "step " << i;
			// One icon on the default screen: 511.5 - 24 = 487.5, 49 wide. The helper fits no
			// other row or screen.
			EXPECT_EQ(e.frame.left, 487.5) << "step " << i;
			EXPECT_EQ(e.frame.Width(), 49) << "step " << i;
			// The first step has no earlier step to be timed against, and with `first` 0 the index
			// would fall before the start.
			if (i > 0) {
				EXPECT_GE(e.when - moves[first + i - 1].when, 9500) << "step " << i;
			}
		}
	}
};

TEST_F(Slide, AwayAndBackInTwelveStepsWithTheSensorOnlyWhileAway)
{
	vd->AddApp(MakeApp(10, "Alpha", kRed));
	StartDock();
	EXPECT_FALSE(DockWindowState().watching);

	vd->ClearRecords();
	PostToApp(BMessage(HIDE_DOCK));
	std::vector<VirtualDesktop::Event> moves = Moves();
	ASSERT_EQ(moves.size(), 13u);
	ExpectSteps(moves, 0, 707, 5);
	// The hide comes after the twelfth step, when the top has reached 707 + 12 * 5 = 767.
	EXPECT_EQ(moves[12].kind, VirtualDesktop::Event::kHidden);
	EXPECT_EQ(moves[12].frame.top, 767);
	EXPECT_FALSE(DockWindowState().shown);
	EXPECT_TRUE(DockWindowState().watching);

	vd->ClearRecords();
	PostToApp(BMessage(SHOW_DOCK));
	moves = Moves();
	ASSERT_EQ(moves.size(), 13u);
	EXPECT_EQ(moves[0].kind, VirtualDesktop::Event::kShown);
	EXPECT_EQ(moves[0].frame.top, 767);
	// Entry 0 is the show at 767, so the steps start at entry 1 and end at 767 - 60 = 707.
	ExpectSteps(moves, 1, 767, -5);
	EXPECT_TRUE(DockWindowState().shown);
	EXPECT_FALSE(DockWindowState().watching);
}

struct SensorCase {
	const char* name;
	BRect screen;
	std::vector<BPoint> firing;
	std::vector<BPoint> quiet;
};

void PrintTo(const SensorCase& c, std::ostream* out)
{
	*out << c.name;
}


class Sensor : public Slide, public ::testing::WithParamInterface<SensorCase> {
};

TEST_P(Sensor, FiresOnlyOnTheBottomRowWithinReachOfTheAnchor)
{
	const SensorCase& c = GetParam();
	vd->SetMainScreen(c.screen);
	vd->AddApp(MakeApp(10, "Alpha", kRed));
	StartDock();
	const float bottom = c.screen.bottom;
	Move(10, 10);

	for (BPoint p : c.quiet) {
		SCOPED_TRACE(testing::Message() << "quiet at " << p.x << ", " << p.y);
		// Only the first round normally has a bar to hide. After that it stays away from point to
		// point, unless one wrongly called it back.
		if (DockWindowState().shown)
			PostToApp(BMessage(HIDE_DOCK));
		Move(p.x, p.y);
		EXPECT_FALSE(DockWindowState().shown);
		EXPECT_TRUE(DockWindowState().watching);
	}
	for (BPoint p : c.firing) {
		SCOPED_TRACE(testing::Message() << "firing at " << p.x << ", " << p.y);
		PostToApp(BMessage(HIDE_DOCK));
		// The pointer leaves the spot before the records are cleared, so what follows comes from
		// the move to p alone.
		Move(10, 10);
		vd->ClearRecords();
		Move(p.x, p.y);
		VirtualDesktop::NativeWindow dock = DockWindowState();
		EXPECT_TRUE(dock.shown);
		EXPECT_FALSE(dock.watching);
		EXPECT_EQ(dock.frame.top, bottom - 60);
		std::vector<VirtualDesktop::Event> moves = Moves();
		ASSERT_EQ(moves.size(), 13u);
		EXPECT_EQ(moves[0].kind, VirtualDesktop::Event::kShown);
		for (size_t i = 1; i < 13; i++)
			EXPECT_EQ(moves[i].frame.top, bottom - 5 * i);
	}
}

// The edges fit a distance of less than 25 from the anchor. From 511.5, column 536.4 is 24.9 away
// and fires, while 486.5 and 536.5 are exactly 25 away and stay quiet. Column 487 is 24.5 from
// 511.5 but 25 from 512, so it fires on the first screen only.
INSTANTIATE_TEST_SUITE_P(Screens, Sensor, ::testing::Values(
	// Anchor x 511.5: columns 487 to 536.
	SensorCase{"odd_right_edge", BRect(0, 0, 1023, 767),
		{{487, 767}, {511, 767}, {536, 767}, {536.4f, 767}},
		{{486, 767}, {486.5f, 767}, {537, 767}, {536.5f, 767}, {511, 766}, {487, 766},
			{536, 766}, {511, 0}}},
	// Anchor x 512: columns 488 to 536, 49 of them.
	SensorCase{"even_right_edge", BRect(0, 0, 1024, 767),
		{{488, 767}, {512, 767}, {536, 767}},
		{{487, 767}, {537, 767}, {512, 766}}}),
	[](const ::testing::TestParamInfo<SensorCase>& info) { return info.param.name; });

}  // namespace
