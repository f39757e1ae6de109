// The X11 desktop's own, seen from outside: the main screen from RandR, our
// windows kept from the window manager, a dead display's socket. What every
// desktop does (geometry, pixels, pointer, watchers) is in tests/contract.
#include "DesktopFixture.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace xtest {
namespace {

// Our bar and popup as the kit asks for them.
constexpr auto kBordered = desktop::WindowLook::kBordered;
constexpr auto kFloatingAll = desktop::WindowFeel::kFloatingAll;

TEST_P(DesktopTest, MainScreenIsThePrimaryMonitorElseTheWholeScreen)
{
	BRect whole = desk->MainScreenFrame();
	EXPECT_EQ(whole, BRect(0, 0, 1023, 767));
	// A second monitor made primary becomes the main screen.
	auto xrandr = Process::Start({"xrandr", "--setmonitor", "*side", "400/100x300/80+600+100",
		"none"}, {"DISPLAY=" + server->Name()});
	ASSERT_TRUE(xrandr);
	ASSERT_EQ(xrandr->Wait(), 0) << xrandr->Errors();
	EXPECT_EQ(desk->MainScreenFrame(), BRect(600, 100, 999, 399));
}

// Where our windows stand, their pixels and their input are the seam's
// contract (tests/contract); what is the X11 desktop's own is here.
TEST_P(DesktopTest, OurWindowsAreNeverManagedAndHaveAOnePixelBorder)
{
	RecordingSink sink;
	desktop::WindowHandle handle =
		desk->CreateWindow({"dock", BRect(100, 200, 199, 249), kBordered, kFloatingAll,
			{.noWorkspaceActivation = true}}, &sink);
	xcb_window_t window = desk->XWindow(handle);
	ASSERT_NE(window, 0u);
	desk->ShowWindow(handle);
	Display::Rect rect;
	ASSERT_TRUE(WaitFor([&] { return look->Viewable(window) && look->Geometry(window, &rect); }));
	EXPECT_EQ(rect.border, 1);
	EXPECT_TRUE(look->OverrideRedirect(window));
	// Never managed: not in the manager's lists, no frame around it.
	std::vector<uint32_t> list = look->Cardinals(look->Root(), "_NET_CLIENT_LIST");
	EXPECT_EQ(std::count(list.begin(), list.end(), window), 0);
	EXPECT_EQ(look->TopLevel(window), window);
	desk->DestroyWindow(handle);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, DesktopTest, ::testing::Values("openbox", "xfwm4"));

// Losing the display is told by the reader; a write that meets the dead
// socket first (another thread presenting a frame) must not end the program.
TEST_P(DesktopTest, AWriteToAPeerThatHasGoneDoesNotEndTheProgram)
{
	int pair[2];
	ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
	close(pair[1]);
	char byte = 1;
	struct iovec part = {&byte, 1};
	errno = 0;
	// As xcb writes: writev, which raises SIGPIPE unless it is ignored.
	EXPECT_EQ(writev(pair[0], &part, 1), -1);
	EXPECT_EQ(errno, EPIPE);
	close(pair[0]);
}

}  // namespace
}  // namespace xtest
