// A dock that runs for months: an application that has come and gone leaves
// nothing behind once its icon has shrunk away, neither in the row nor in
// the view tree nor among the models, however it went.
#include "DockFixture.h"

#include "DockView.h"

#include <List.h>

#include <ostream>
#include <string>

namespace {

constexpr int kCycles = 20;
constexpr team_id kSameTeam = 50;

struct HistoryCase {
	const char* name;
	bool shownFirst;       // the icon has grown in before its team quits
	bool sameTeam;         // every cycle relaunches one team number
	bool hovered;          // the pointer is on the icon, its popup open, at the quit
};

void PrintTo(const HistoryCase& c, std::ostream* out)
{
	*out << c.name;
}

class History : public DockTest, public ::testing::WithParamInterface<HistoryCase> {
protected:
	void SetUp() override
	{
		DockTest::SetUp();
		vd->AddApp(MakeApp(10, "Alpha", kRed));
		vd->AddApp(MakeApp(11, "Beta", kBlue));
		StartDock();
	}

	void Cycle(team_id team, const HistoryCase& c)
	{
		vd->SetWindows(team, {{team * 10, WindowKind::kNormal, 0, false, "window"}});
		vd->LaunchApp(MakeApp(team, ("App" + std::to_string(team)).c_str(), kGreen));
		if (c.shownFirst)
			Idle();
		if (c.hovered) {
			// The third icon's middle.
			BRect bar = DockWindowState().frame;
			Move(bar.left + 5 + 2 * 39 + 20, bar.top + 25);
			ASSERT_TRUE(PopupWindowState().shown) << "cycle for team " << team;
		}
		vd->QuitApp(team);
		Idle();
		if (c.hovered)
			Move(0, 0);
	}

	// The dock view's list, counted under the dock window's lock.
	int32 ListedItems()
	{
		BWindow* dock = DockAppTestAccess::Dock();
		dock->LockLooper();
		int32 count = static_cast<DockView*>(dock->ChildAt(0))->GetItemList()->CountItems();
		dock->UnlockLooper();
		return count;
	}
};

TEST_P(History, DepartedApplicationsLeaveNoItemViewOrModel)
{
	const HistoryCase& c = GetParam();
	for (int i = 0; i < kCycles; i++)
		Cycle(c.sameTeam ? kSameTeam : 100 + i, c);
	Idle();

	EXPECT_EQ(ListedItems(), 2);
	EXPECT_EQ(DockViewChildren(), 2);
	EXPECT_EQ(DockAppTestAccess::RunningApps()->CountItems(), 2);
	int32 models = ModelsAlive();
	if (models >= 0) {
		EXPECT_EQ(models, 2);
	}

	// The two that stayed, as they were.
	VirtualDesktop::NativeWindow dock = DockWindowState();
	EXPECT_EQ(dock.frame, BRect(511.5 - 44, 707, 511.5 + 44, 756)) << dock.frame;
	EXPECT_EQ(ColourBox(dock.last, ShownIconColour(kRed)), IconBox(0, 0, 39));
	EXPECT_EQ(ColourBox(dock.last, ShownIconColour(kBlue)), IconBox(39, 0, 39));
	EXPECT_TRUE(ColourBox(dock.last, ShownIconColour(kGreen)).Empty());

	// And a newcomer still finds its place after them.
	vd->LaunchApp(MakeApp(200, "Late", kYellow));
	Idle();
	EXPECT_EQ(ListedItems(), 3);
	EXPECT_EQ(DockViewChildren(), 3);
	EXPECT_EQ(ColourBox(DockWindowState().last, ShownIconColour(kYellow)), IconBox(78, 0, 39));
}

INSTANTIATE_TEST_SUITE_P(Cycles, History, ::testing::Values(
	HistoryCase{"each_quits_after_its_icon_has_grown", true, false, false},
	HistoryCase{"each_quits_at_once", false, false, false},
	HistoryCase{"one_team_number_comes_back_each_time", true, true, false},
	HistoryCase{"each_quits_under_the_pointer_with_its_popup_open", true, false, true}),
	[](const ::testing::TestParamInfo<HistoryCase>& info) { return info.param.name; });

class Comeback : public DockTest {
};

// Two items of one team, the old one shrinking while the new one grows:
// only the icon that shrank goes, with its model.
TEST_F(Comeback, ATeamBackDuringItsShrinkKeepsTheNewIcon)
{
	vd->AddApp(MakeApp(10, "Alpha", kRed));
	vd->AddApp(MakeApp(11, "Beta", kBlue));
	StartDock();
	be_app->LockLooper();
	vd->QuitApp(11);
	vd->LaunchApp(MakeApp(11, "Beta", kGreen));
	be_app->UnlockLooper();
	Idle();

	EXPECT_EQ(DockViewChildren(), 2);
	int32 models = ModelsAlive();
	if (models >= 0) {
		EXPECT_EQ(models, 2);
	}
	VirtualDesktop::NativeWindow dock = DockWindowState();
	EXPECT_EQ(ColourBox(dock.last, ShownIconColour(kRed)), IconBox(0, 0, 39));
	EXPECT_TRUE(ColourBox(dock.last, ShownIconColour(kBlue)).Empty());
	EXPECT_EQ(ColourBox(dock.last, ShownIconColour(kGreen)), IconBox(39, 0, 39));
}

}  // namespace
