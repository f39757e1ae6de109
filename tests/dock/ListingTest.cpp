// Which of a team's windows the popup lists, and in which order: ordinary and
// screen-filling windows that are shown or minimised, in the window server's
// order, skipping tokens it has no record for.
#include "DockFixture.h"

#include <Font.h>

namespace {

class Listing : public DockTest {
protected:
	// Opens the popup for `team` at x 100 as an icon would, and returns its frame.
	BRect Open(team_id team)
	{
		Move(50, 50);
		BMessage show(SHOW_POPUP);
		show.AddInt32("team_id", team);
		show.AddInt32("xpos", 100);
		PostToApp(show);
		return PopupWindowState().frame;
	}
};

TEST_F(Listing, ListsShownAndMinimisedOrdinaryAndScreenWindowsInServerOrder)
{
	vd->AddApp(MakeApp(10, "Alpha", kRed));
	vd->SetWindows(10, {
		{1, WindowKind::kNormal, 0, false, "normal"},
		{2, WindowKind::kFullScreen, 0, false, "screen"},
		{3, WindowKind::kUtility, 0, false,
			"a floating window whose title is the longest of all"},
		{4, WindowKind::kNormal, 1, false, "hidden"},
		{5, WindowKind::kNormal, 1, true, "minimised"},
		{6, WindowKind::kNormal, -1, false, "level -1"},
		{7, WindowKind::kMenu, 1, true, "minimised, another type"},
		{8, WindowKind::kDialog, 0, false, "a dialog"},
	});
	// Tokens 100 and 101 have no record; the later ones still count.
	vd->SetTokenOrder(10, {100, 6, 3, 1, 101, 5, 4, 2, 7, 8});
	StartDock();

	const std::vector<int32> listed = {6, 1, 5, 2};
	float widest = 0;
	for (const char* name : {"level -1", "normal", "minimised", "screen"})
		widest = std::max(widest, BFont().StringWidth(name) + 10);

	for (size_t row = 0; row < listed.size(); row++) {
		SCOPED_TRACE(testing::Message() << "row " << row);
		BRect frame = Open(10);
		ASSERT_TRUE(PopupWindowState().shown);
		EXPECT_EQ(frame, BRect(100, 710 - 80, 100 + widest, 710)) << frame;
		Move(frame.left + 10, frame.top + 20 * row + 10);
		Click();
		std::vector<VirtualDesktop::Action> actions = vd->Actions();
		ASSERT_EQ(actions.size(), row + 1);
		EXPECT_EQ(actions.back().kind, VirtualDesktop::Action::kBringWindow);
		EXPECT_EQ(actions.back().id, listed[row]);
	}
}

TEST_F(Listing, ATeamWithNothingToListGetsNoPopup)
{
	vd->AddApp(MakeApp(10, "Alpha", kRed));
	vd->AddApp(MakeApp(20, "Beta", kBlue));
	vd->SetWindows(20, {{21, WindowKind::kUtility, 0, false, "floating"},
		{22, WindowKind::kNormal, 3, false, "hidden"}});
	vd->SetMissingTokens(20, {200, 201});
	StartDock();

	for (team_id team : {10, 20, 99}) {
		SCOPED_TRACE(team);
		Open(team);
		EXPECT_FALSE(PopupWindowState().shown);
		EXPECT_TRUE(PopupEvents(VirtualDesktop::Event::kShown).empty());
		BMessage hide(HIDE_POPUP);
		hide.AddInt32("team_id", team);
		PostToApp(hide);
	}
}

}  // namespace
