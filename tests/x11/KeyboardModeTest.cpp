// Keyboard mode end to end: corvane-dock-ctl focus on a real window manager,
// keys through XTest, the dock's grab seen from another client (which cannot
// grab the keyboard while the dock holds it, and can once it gave it back),
// and the active window before and after.
#include "DockSession.h"

#include <gtest/gtest.h>

namespace xtest {
namespace {

class KeyboardMode : public ::testing::TestWithParam<std::string>, protected DockSession {
protected:
	void SetUp() override
	{
		ASSERT_FALSE(DockPath().empty());
		std::string error;
		ASSERT_TRUE(StartDisplay(GetParam(), {1024, 768}, false, 1, &error)) << error;
		// Two applications; the second's window is the active one.
		TestClient& a = Client();
		aOne = a.Window("a one");
		aTwo = a.Window("a two");
		TestClient& b = Client();
		bOnly = b.Window("b");
		ASSERT_TRUE(DockSession::StartDock());
		ASSERT_TRUE(WaitFor([&] { return look->ActiveWindow() == bOnly; }));
		// Two icons at rest, and the pointer well away from them.
		ASSERT_TRUE(WaitFor([&] { return SettledWidth() >= 2 * 39 + 11; })) << dock->Errors();
		look->MovePointer(100, 100);
	}
	void TearDown() override { EndSession(); }

	bool DockHoldsTheKeyboard()
	{
		if (!look->GrabKeyboard(true))
			return true;
		look->GrabKeyboard(false);
		return false;
	}
	bool ActiveIsA()
	{
		xcb_window_t active = look->ActiveWindow();
		return active == aOne || active == aTwo;
	}

	xcb_window_t aOne = 0, aTwo = 0, bOnly = 0;
	std::string errors;   // the ctl's
};

TEST_P(KeyboardMode, ReturnBringsTheFocusedApplicationAndGivesTheKeyboardBack)
{
	ASSERT_EQ(Ctl("focus", &errors), 0) << errors << dock->Errors();
	EXPECT_TRUE(DockHoldsTheKeyboard());
	EXPECT_EQ(look->ActiveWindow(), bOnly) << "the grab moved the focus";
	// To the first icon (stopping there), then choose it.
	ASSERT_TRUE(look->Key("Left"));
	ASSERT_TRUE(look->Key("Left"));
	ASSERT_TRUE(look->Key("Return"));
	EXPECT_TRUE(WaitFor([&] { return ActiveIsA(); }));
	EXPECT_TRUE(WaitFor([&] { return Away(); }));
	EXPECT_TRUE(WaitFor([&] { return !DockHoldsTheKeyboard(); }));
}

TEST_P(KeyboardMode, UpOpensThePopupAndReturnBringsItsWindow)
{
	ASSERT_EQ(Ctl("focus", &errors), 0) << errors << dock->Errors();
	ASSERT_TRUE(look->Key("Left"));
	ASSERT_TRUE(look->Key("Up"));
	ASSERT_TRUE(WaitFor([&] { return PopupShown(); }));
	ASSERT_TRUE(look->Key("Up"));
	ASSERT_TRUE(look->Key("Return"));
	EXPECT_TRUE(WaitFor([&] { return ActiveIsA(); }));
	EXPECT_TRUE(WaitFor([&] { return !PopupShown() && Away(); }));
	EXPECT_TRUE(WaitFor([&] { return !DockHoldsTheKeyboard(); }));
}

TEST_P(KeyboardMode, EscapeGivesTheKeyboardBackToTheActiveWindow)
{
	ASSERT_EQ(Ctl("focus", &errors), 0) << errors << dock->Errors();
	ASSERT_TRUE(look->Key("Right"));
	ASSERT_TRUE(look->Key("Escape"));
	// Once given back, another client's grab succeeds; nothing was chosen.
	EXPECT_TRUE(WaitFor([&] { return !DockHoldsTheKeyboard(); }));
	ASSERT_TRUE(SyncDock());
	EXPECT_EQ(look->ActiveWindow(), bOnly);
	EXPECT_TRUE(Resting());
	// Asked again, it takes it again.
	ASSERT_EQ(Ctl("focus", &errors), 0) << errors << dock->Errors();
	EXPECT_TRUE(DockHoldsTheKeyboard());
	ASSERT_TRUE(look->Key("Escape"));
	EXPECT_TRUE(WaitFor([&] { return !DockHoldsTheKeyboard(); }));
}

TEST_P(KeyboardMode, AKeyboardHeldElsewhereIsAClearFailure)
{
	ASSERT_TRUE(look->GrabKeyboard(true));
	EXPECT_EQ(Ctl("focus", &errors), 1);
	EXPECT_NE(errors.find("holds"), std::string::npos) << errors;
	look->GrabKeyboard(false);
	// The dock did not take it meanwhile, and keyboard mode did not start.
	ASSERT_TRUE(SyncDock());
	EXPECT_FALSE(DockHoldsTheKeyboard());
	EXPECT_EQ(look->ActiveWindow(), bOnly);
}

TEST_P(KeyboardMode, ThePointerOnTheBarEndsIt)
{
	ASSERT_EQ(Ctl("focus", &errors), 0) << errors << dock->Errors();
	Display::Rect bar = BarRect();
	look->MovePointer(bar.x + 5 + 20, bar.y + 5 + 20);
	EXPECT_TRUE(WaitFor([&] { return !DockHoldsTheKeyboard(); }));
	EXPECT_EQ(look->ActiveWindow(), bOnly);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, KeyboardMode, ::testing::Values("openbox", "xfwm4"));

}  // namespace
}  // namespace xtest
