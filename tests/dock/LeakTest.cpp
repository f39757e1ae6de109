// What the dock releases while it runs. LeakSanitizer looks while the dock is
// still up, when everything it keeps for the run is reachable from be_app (or
// kept by the fixture), so anything else unreachable is a leak that grows
// with the session.
#include "DockFixture.h"

#include <AppDefs.h>
#include <Roster.h>

#if defined(__SANITIZE_ADDRESS__)
#define DOCK_HAVE_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DOCK_HAVE_LSAN 1
#endif
#endif

namespace {

class Leaks : public DockTest {
protected:
	void SetUp() override
	{
#ifndef DOCK_HAVE_LSAN
		GTEST_SKIP() << "needs the AddressSanitizer build";
#endif
		DockTest::SetUp();
		// Nothing at start: every model below comes from a launch notice.
		StartDock();
		ExpectNoLeaks();
	}
};

// Also the name each row is made with: the rows go at every close.
TEST_F(Leaks, TheWindowListOfEveryPopupIsReleased)
{
	vd->AddApp(MakeApp(10, "Alpha", kRed));
	vd->SetWindows(10, {
		{11, WindowKind::kNormal, 0, false, "listed"},
		{12, WindowKind::kNormal, 1, false, "hidden, so left out"},
		{13, WindowKind::kSplash, 0, false, "another type, left out"},
		{14, WindowKind::kNormal, 1, true, "minimised, listed"},
	});
	vd->SetMissingTokens(10, {15, 16});
	for (int i = 0; i < 8; i++) {
		BMessage show(SHOW_POPUP);
		show.AddInt32("team_id", 10);
		show.AddInt32("xpos", 100 + i);
		PostToApp(show);
		ASSERT_TRUE(PopupWindowState().shown);
		BMessage hide(HIDE_POPUP);
		hide.AddInt32("team_id", 10);
		PostToApp(hide);
	}
	ExpectNoLeaks();
}

TEST_F(Leaks, TheRecordOfARefusedApplicationIsReleased)
{
	for (int i = 0; i < 4; i++) {
		vd->LaunchApp(MakeApp(20 + i, "Background", kBlue, desktop::LaunchFlag::kBackground));
		vd->LaunchApp(MakeApp(30 + i, "Deskbar", kGreen));
		vd->SendNotice(B_SOME_APP_LAUNCHED, 90 + i);   // no such team
	}
	Idle();
	EXPECT_EQ(DockWindowState().frame.Width(), 0) << "an icon was added";
	ExpectNoLeaks();
}

// Also the name string each icon is made from (the icon keeps its own copy).
TEST_F(Leaks, TheFileNodesReadForAnIconAreReleased)
{
	for (int i = 0; i < 4; i++)
		vd->LaunchApp(MakeApp(40 + i, "Tool", kRed));
	Idle();
	EXPECT_EQ(DockWindowState().frame.Width(), 39 * 4 + 10);
	ExpectNoLeaks();
}

}  // namespace
