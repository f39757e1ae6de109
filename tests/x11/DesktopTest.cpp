// The X11 desktop's native windows and input, seen from outside: geometry,
// stacking, pixels on the screen, and the pointer driven through XTest.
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

TEST_P(DesktopTest, WindowsStandExactlyWhereTheKitPutsThem)
{
	struct Case {
		BRect frame;
		int x, y, width, height;
	} cases[] = {
		{BRect(100, 200, 199, 249), 100, 200, 100, 50},
		{BRect(100.7f, 200.2f, 199.9f, 249.5f), 100, 200, 100, 50},
		{BRect(467.5f, 707, 555.5f, 756), 467, 707, 89, 50},
		// The slide leaves most of the bar below the screen's bottom edge.
		{BRect(467, 747, 555, 796), 467, 747, 89, 50},
		{BRect(467, 767, 555, 816), 467, 767, 89, 50},
		// Empty and inverted frames still show one pixel.
		{BRect(10, 10, 10, 10), 10, 10, 1, 1},
		{BRect(10, 10, 9.5f, 5), 10, 10, 1, 1},
		{BRect(-20, -10, 19, 9), -20, -10, 40, 20},
	};
	RecordingSink sink;
	desktop::WindowHandle handle =
		desk->CreateWindow({"dock", BRect(0, 0, 10, 10), kBordered, kFloatingAll,
			{.noWorkspaceActivation = true}}, &sink);
	xcb_window_t window = desk->XWindow(handle);
	ASSERT_NE(window, 0u);
	desk->ShowWindow(handle);
	for (const Case& c : cases) {
		desk->SetWindowFrame(handle, c.frame);
		Display::Rect rect;
		ASSERT_TRUE(WaitFor([&] {
			return look->Geometry(window, &rect) && rect.x == c.x && rect.y == c.y
				&& rect.width == c.width && rect.height == c.height;
		})) << c.frame.left << "," << c.frame.top << " got " << rect.x << "," << rect.y << " "
			<< rect.width << "x" << rect.height;
		EXPECT_EQ(rect.border, 1);
	}
	EXPECT_TRUE(look->OverrideRedirect(window));
	// Never managed: not in the manager's lists, no frame around it.
	std::vector<uint32_t> list = look->Cardinals(look->Root(), "_NET_CLIENT_LIST");
	EXPECT_EQ(std::count(list.begin(), list.end(), window), 0);
	EXPECT_EQ(look->TopLevel(window), window);
	desk->DestroyWindow(handle);
}

TEST_P(DesktopTest, ShowAndHideMapAndUnmap)
{
	RecordingSink sink;
	desktop::WindowHandle handle =
		desk->CreateWindow({"popup", BRect(50, 50, 99, 69), kBordered, kFloatingAll, {}}, &sink);
	xcb_window_t window = desk->XWindow(handle);
	look->Sync();
	EXPECT_FALSE(look->Viewable(window));   // new windows are hidden
	desk->ShowWindow(handle);
	EXPECT_TRUE(WaitFor([&] { return look->Viewable(window); }));
	desk->HideWindow(handle);
	EXPECT_TRUE(WaitFor([&] { return !look->Viewable(window); }));
	desk->DestroyWindow(handle);
	Display::Rect rect;
	EXPECT_TRUE(WaitFor([&] { return !look->Geometry(window, &rect); }));
	// Calls on a window that has gone do nothing.
	desk->ShowWindow(handle);
	desk->SetWindowFrame(handle, BRect(0, 0, 5, 5));
	uint32 pixel = 0;
	desk->PresentFrame(handle, BRect(0, 0, 0, 0), &pixel, 1, 1, 4);
	desk->DestroyWindow(handle);
}

TEST_P(DesktopTest, PresentedFramesAreOnTheScreen)
{
	RecordingSink sink;
	BRect frame(300, 300, 339, 319);   // 40 x 20
	desktop::WindowHandle handle =
		desk->CreateWindow({"dock", frame, kBordered, kFloatingAll, {}}, &sink);
	desk->ShowWindow(handle);
	std::vector<uint32> pixels(40 * 20);
	for (int y = 0; y < 20; y++)
		for (int x = 0; x < 40; x++)
			pixels[y * 40 + x] = x < 20 ? 0xffd02010 : (y < 10 ? 0xff10d020 : 0xff2010d0);
	desk->PresentFrame(handle, frame, pixels.data(), 40, 20, 40 * 4);
	EXPECT_TRUE(WaitFor([&] {
		return look->Pixel(300, 300) == 0xd02010 && look->Pixel(319, 319) == 0xd02010
			&& look->Pixel(320, 300) == 0x10d020 && look->Pixel(339, 310) == 0x2010d0;
	})) << std::hex << look->Pixel(300, 300) << " " << look->Pixel(320, 300);
	// The thin border just outside the frame.
	EXPECT_EQ(look->Pixel(299, 310), 0x505050u);
	EXPECT_EQ(look->Pixel(340, 310), 0x505050u);

	// A wider stride, and a frame bigger than the request limit in one go.
	BRect big(0, 0, 899, 599);
	desk->SetWindowFrame(handle, big);
	std::vector<uint32> large(1000 * 600, 0xff406080);
	for (int y = 0; y < 600; y++)
		large[y * 1000 + 899] = 0xff804020;
	desk->PresentFrame(handle, big, large.data(), 900, 600, 1000 * 4);
	EXPECT_TRUE(WaitFor([&] {
		return look->Pixel(0, 0) == 0x406080 && look->Pixel(898, 599) == 0x406080
			&& look->Pixel(899, 599) == 0x804020;
	}));
	desk->DestroyWindow(handle);
}

TEST_P(DesktopTest, FloatsAboveApplicationsRaisedLater)
{
	auto client = Client();
	ASSERT_TRUE(client);
	RecordingSink sink;
	desktop::WindowHandle handle =
		desk->CreateWindow({"dock", BRect(50, 50, 149, 99), kBordered, kFloatingAll, {}}, &sink);
	xcb_window_t ours = desk->XWindow(handle);
	desk->ShowWindow(handle);
	ASSERT_TRUE(WaitFor([&] { return look->Viewable(ours); }));
	xcb_window_t app = client->Window("later");
	ASSERT_TRUE(WaitFor([&] { return look->Viewable(app); }));
	client->Command("activate " + Hex(app));
	auto above = [&] {
		std::vector<xcb_window_t> stack = look->Stacking();
		auto mine = std::find(stack.begin(), stack.end(), ours);
		auto theirs = std::find(stack.begin(), stack.end(), look->TopLevel(app));
		return mine != stack.end() && theirs != stack.end() && mine > theirs;
	};
	EXPECT_TRUE(WaitFor([&] { desk->Sync(); return above(); }));
	// A window mapped afterwards ends below ours too.
	app = client->Window("newest");
	ASSERT_TRUE(WaitFor([&] { return look->Viewable(app); }));
	EXPECT_TRUE(WaitFor([&] { desk->Sync(); return above(); }));
	desk->DestroyWindow(handle);
}

TEST_P(DesktopTest, PointerOverAWindowReachesItsSink)
{
	RecordingSink sink;
	desktop::WindowHandle handle =
		desk->CreateWindow({"dock", BRect(200, 200, 299, 249), kBordered, kFloatingAll, {}}, &sink);
	xcb_window_t window = desk->XWindow(handle);
	desk->ShowWindow(handle);
	ASSERT_TRUE(WaitFor([&] { return look->Viewable(window); }));
	look->MovePointer(10, 10);
	look->MovePointer(210, 220);
	EXPECT_TRUE(WaitFor([&] { return sink.Saw(desktop::PointerEvent::kMoved, 210, 220, true); }));
	look->MovePointer(250, 230);
	EXPECT_TRUE(WaitFor([&] { return sink.Saw(desktop::PointerEvent::kMoved, 250, 230, true); }));
	look->Click();
	EXPECT_TRUE(WaitFor([&] {
		return sink.Saw(desktop::PointerEvent::kButtonDown, 250, 230, true)
			&& sink.Saw(desktop::PointerEvent::kButtonUp, 250, 230, true);
	}));
	for (const desktop::PointerEvent& e : sink.Events()) {
		if (e.kind == desktop::PointerEvent::kButtonDown) {
			EXPECT_EQ(e.buttons, 1u);
		} else if (e.kind == desktop::PointerEvent::kButtonUp) {
			EXPECT_EQ(e.buttons, 0u);
		}
	}
	// Leaving tells the first point outside, once.
	sink.Clear();
	look->MovePointer(400, 100);
	EXPECT_TRUE(WaitFor([&] { return sink.Saw(desktop::PointerEvent::kMoved, 400, 100, false); }));
	look->MovePointer(410, 100);
	ASSERT_TRUE(desk->Sync());
	EXPECT_EQ(sink.Events().size(), 1u);
	// Wheels are no clicks.
	look->MovePointer(220, 220);
	ASSERT_TRUE(WaitFor([&] { return sink.Saw(desktop::PointerEvent::kMoved, 220, 220, true); }));
	// The entry and the motion can reach the sink one at a time: both are in
	// before the slate is wiped.
	ASSERT_TRUE(desk->Sync());
	sink.Clear();
	look->Click(4);
	ASSERT_TRUE(desk->Sync());
	EXPECT_TRUE(sink.Events().empty()) << sink.Events().size() << " events, the first of kind "
		<< (sink.Events().empty() ? -1 : int(sink.Events()[0].kind));
	desk->DestroyWindow(handle);
}

TEST_P(DesktopTest, AWatchingWindowHearsMotionAnywhereEvenHidden)
{
	auto client = Client();
	ASSERT_TRUE(client);
	xcb_window_t app = client->Window("under the pointer");
	ASSERT_TRUE(WaitFor([&] { return look->Viewable(app); }));
	Display::Rect appRect;
	ASSERT_TRUE(look->Geometry(app, &appRect));

	RecordingSink sink;
	desktop::WindowHandle handle =
		desk->CreateWindow({"dock", BRect(600, 600, 699, 649), kBordered, kFloatingAll, {}}, &sink);
	desk->WatchPointer(handle, true);
	ASSERT_TRUE(desk->Sync());
	int x = appRect.x + 20, y = appRect.y + 20;
	look->MovePointer(x, y);   // over another client's window
	EXPECT_TRUE(WaitFor([&] { return sink.Saw(desktop::PointerEvent::kMoved, x, y, false); }));
	look->MovePointer(900, 10);   // over the bare root
	EXPECT_TRUE(WaitFor([&] { return sink.Saw(desktop::PointerEvent::kMoved, 900, 10, false); }));

	// Shown, motion over it comes as its own, never as outside motion.
	desk->ShowWindow(handle);
	ASSERT_TRUE(WaitFor([&] { return look->Viewable(desk->XWindow(handle)); }));
	sink.Clear();
	look->MovePointer(650, 620);
	ASSERT_TRUE(WaitFor([&] { return sink.Saw(desktop::PointerEvent::kMoved, 650, 620, true); }));
	ASSERT_TRUE(desk->Sync());
	EXPECT_FALSE(sink.Saw(desktop::PointerEvent::kMoved, 650, 620, false));

	// Watching off: no more outside motion.
	desk->HideWindow(handle);
	desk->WatchPointer(handle, false);
	ASSERT_TRUE(desk->Sync());
	sink.Clear();
	look->MovePointer(5, 5);
	look->MovePointer(6, 6);
	ASSERT_TRUE(desk->Sync());
	EXPECT_TRUE(sink.Events().empty());
	desk->DestroyWindow(handle);
}

// Over one of our own windows the watcher is told from that window's motion;
// each way of leaving it (moving off, the window hidden under the pointer)
// must hand back to motion anywhere.
TEST_P(DesktopTest, AWatcherKeepsHearingMotionOverAndAfterAnotherOfOurWindows)
{
	auto client = Client();
	ASSERT_TRUE(client);
	xcb_window_t app = client->Window("beside");
	ASSERT_TRUE(WaitFor([&] { return look->Viewable(app); }));
	Display::Rect appRect;
	ASSERT_TRUE(look->Geometry(app, &appRect));

	RecordingSink watcherSink, barSink;
	desktop::WindowHandle watcher =
		desk->CreateWindow({"sensor", BRect(600, 600, 699, 649), kBordered, kFloatingAll, {}},
			&watcherSink);
	desk->WatchPointer(watcher, true);
	desktop::WindowHandle bar =
		desk->CreateWindow({"bar", BRect(700, 20, 899, 119), kBordered, kFloatingAll, {}}, &barSink);
	desk->ShowWindow(bar);
	ASSERT_TRUE(WaitFor([&] { return look->Viewable(desk->XWindow(bar)); }));
	ASSERT_TRUE(desk->Sync());

	auto heard = [&](int x, int y) {
		return WaitFor([&] { return watcherSink.Saw(desktop::PointerEvent::kMoved, x, y, false); });
	};
	xcb_window_t barWindow = desk->XWindow(bar);
	enum Action { kMove, kHideFirst, kShowFirst, kDestroyFirst };
	struct Step {
		const char* what;
		int x, y;
		Action action;
	} steps[] = {
		{"into the bar", 750, 50, kMove},
		{"within the bar", 760, 55, kMove},
		{"within the bar again", 770, 60, kMove},
		{"off the bar, over another client", appRect.x + 20, appRect.y + 20, kMove},
		{"on over that client", appRect.x + 30, appRect.y + 25, kMove},
		{"back into the bar", 780, 70, kMove},
		{"after the bar is hidden under the pointer", 790, 75, kHideFirst},
		{"once more, elsewhere", 950, 300, kMove},
		{"into the bar shown again", 800, 80, kShowFirst},
		{"after the bar is destroyed under the pointer", 810, 85, kDestroyFirst},
		{"and on", 820, 90, kMove},
	};
	for (const Step& step : steps) {
		if (step.action == kHideFirst)
			desk->HideWindow(bar);
		if (step.action == kShowFirst)
			desk->ShowWindow(bar);
		if (step.action == kDestroyFirst)
			desk->DestroyWindow(bar);
		bool shown = step.action == kShowFirst;
		if (step.action != kMove) {
			ASSERT_TRUE(WaitFor([&] { return look->Viewable(barWindow) == shown; })) << step.what;
		}
		look->MovePointer(step.x, step.y);
		EXPECT_TRUE(heard(step.x, step.y)) << step.what;
	}
	// The bar heard its own motion as its own.
	EXPECT_TRUE(barSink.Saw(desktop::PointerEvent::kMoved, 760, 55, true));
	EXPECT_FALSE(barSink.Saw(desktop::PointerEvent::kMoved, 760, 55, false));
	desk->DestroyWindow(watcher);
}

TEST_P(DesktopTest, ExposuresAreRepaintedFromTheLastFrame)
{
	RecordingSink sink;
	BRect frame(100, 100, 139, 139);
	desktop::WindowHandle handle =
		desk->CreateWindow({"dock", frame, kBordered, kFloatingAll, {}}, &sink);
	desk->ShowWindow(handle);
	std::vector<uint32> pixels(40 * 40, 0xff30c060);
	desk->PresentFrame(handle, frame, pixels.data(), 40, 40, 160);
	ASSERT_TRUE(WaitFor([&] { return look->Pixel(120, 120) == 0x30c060; }));
	desk->HideWindow(handle);
	ASSERT_TRUE(WaitFor([&] { return look->Pixel(120, 120) != 0x30c060; }));
	desk->ShowWindow(handle);
	EXPECT_TRUE(WaitFor([&] { return look->Pixel(120, 120) == 0x30c060; }));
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
