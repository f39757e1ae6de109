// BScreen: the desktop's main screen.
#include "Screen.h"
#include "VirtualDesktop.h"

#include <gtest/gtest.h>

// Installs a virtual desktop and follows its main screen through BScreen, then checks the answers
// with no desktop at all. The installed desktop is shared state, so the first test uninstalls it
// at the end.
TEST(BScreen, MainScreenFrameComesFromTheDesktop)
{
	auto owned = std::make_unique<desktop::VirtualDesktop>();
	desktop::VirtualDesktop* virt = owned.get();
	desktop::Install(std::move(owned));
	EXPECT_EQ(BScreen(B_MAIN_SCREEN_ID).Frame(), BRect(0, 0, 1023, 767));
	EXPECT_TRUE(BScreen().IsValid());
	virt->SetMainScreen(BRect(0, 0, 1919, 1079));
	EXPECT_EQ(BScreen(B_MAIN_SCREEN_ID).Frame(), BRect(0, 0, 1919, 1079));
	BScreen other(screen_id{1});
	EXPECT_FALSE(other.IsValid());
	EXPECT_FALSE(other.Frame().IsValid());
	desktop::Uninstall();
}

TEST(BScreen, InvalidWithoutADesktop)
{
	// Makes the test independent of what ran before it.
	desktop::Uninstall();
	BScreen screen(B_MAIN_SCREEN_ID);
	EXPECT_FALSE(screen.IsValid());
	EXPECT_FALSE(screen.Frame().IsValid());
}
