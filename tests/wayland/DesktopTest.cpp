// The Wayland desktop's own, on a private headless sway with test clients:
// outputs, desktop entries, hostile titles, activation on our seat and the
// bottom strip. What every desktop does (our windows' pixels, pointer input,
// watchers, the roster) is in tests/contract.
#include "Fixture.h"
#include "VirtualKeyboard.h"

#include <algorithm>
#include <cstring>

namespace wltest {
namespace {

using desktop::PointerEvent;

const uint32_t kGreen = 0xff00ff00;

// A frame of width x height whose pixel (x, y) is colour(x, y).
std::vector<uint32> Frame(int width, int height, const std::function<uint32(int, int)>& colour)
{
	std::vector<uint32> pixels(size_t(width) * height);
	for (int y = 0; y < height; y++)
		for (int x = 0; x < width; x++)
			pixels[size_t(y) * width + x] = colour(x, y);
	return pixels;
}

class WaylandDesktopTest : public WaylandFixture {
protected:
	desktop::WindowHandle Window(BRect frame, RecordingWindow* sink,
		desktop::WindowLook look = desktop::WindowLook::kPlain)
	{
		desktop::WindowSpec request{"test", frame, look, desktop::WindowFeel::kNormal, {}};
		return desk->CreateWindow(request, sink);
	}

	void Present(desktop::WindowHandle w, BRect frame, const std::vector<uint32>& pixels,
		int width, int height)
	{
		desk->PresentFrame(w, frame, pixels.data(), width, height, width * 4);
	}

	// A plain 200x100 window at `frame`, all green, shown.
	desktop::WindowHandle ShowGreen(BRect frame, RecordingWindow* sink)
	{
		desktop::WindowHandle w = Window(frame, sink);
		Present(w, frame, Frame(200, 100, [](int, int) { return kGreen; }), 200, 100);
		desk->ShowWindow(w);
		return w;
	}
};

TEST_F(WaylandDesktopTest, MainScreenIsTheOutputInLogicalPixels)
{
	OpenDesktop();
	EXPECT_EQ(desk->MainScreenFrame(), BRect(0, 0, kWidth - 1, kHeight - 1));
	EXPECT_EQ(desk->DisplayName(), sway->RuntimeDir() + "/" + sway->DisplayName());
}

TEST_F(WaylandDesktopTest, TheMainScreenFollowsItsOutputsGeometry)
{
	OpenDesktop();
	RecordingScreen screen;
	desk->SetScreenSink(&screen);
	// An output announced later is not the main one.
	ASSERT_TRUE(sway->Message("create_output"));
	std::string outputs;
	ASSERT_TRUE(Wait([&] {
		return sway->Message("", &outputs, "get_outputs")
			&& outputs.find("HEADLESS-2") != std::string::npos;
	}));
	ASSERT_TRUE(desk->Sync());
	ASSERT_TRUE(desk->Sync());
	EXPECT_TRUE(screen.Frames().empty());
	EXPECT_EQ(desk->MainScreenFrame(), BRect(0, 0, kWidth - 1, kHeight - 1));

	struct Case {
		const char* command;
		BRect frame;
	} cases[] = {
		{"output HEADLESS-1 mode 1024x600", BRect(0, 0, 1023, 599)},
		{"output HEADLESS-1 pos 200 100", BRect(200, 100, 1223, 699)},
		{"output HEADLESS-1 scale 2", BRect(200, 100, 711, 399)},   // logical pixels
		{"output HEADLESS-1 scale 1 pos 0 0 mode 1280x720", BRect(0, 0, 1279, 719)},
	};
	for (const Case& c : cases) {
		ASSERT_TRUE(sway->Message(c.command)) << c.command;
		EXPECT_TRUE(Wait([&] { return screen.Last(c.frame); })) << c.command;
		EXPECT_EQ(desk->MainScreenFrame(), c.frame) << c.command;
	}
	// Told only whole states of the output, never a new position with an old size.
	for (BRect told : screen.Frames()) {
		bool known = false;
		for (const Case& c : cases)
			known = known || told == c.frame;
		EXPECT_TRUE(known) << told.left << "," << told.top << " " << told.right << ","
						   << told.bottom;
	}
}

TEST_F(WaylandDesktopTest, WhenTheMainOutputGoesOurWindowsMoveToTheNext)
{
	// sway 1.7 cannot take a headless output away; a nested sway's outputs
	// are windows of the outer one, which go when those windows are closed.
	std::string error;
	nested = Sway::StartNested(sway.get(), &error);
	ASSERT_TRUE(nested) << error;
	OpenDesktop(nested.get());
	RecordingScreen screen;
	desk->SetScreenSink(&screen);
	ASSERT_TRUE(Wait([&] { return desk->MainScreenFrame() == BRect(0, 0, kWidth - 1, kHeight - 1); }))
		<< desk->MainScreenFrame().right << "x" << desk->MainScreenFrame().bottom;

	// A second output shares the outer screen: the first, still main, narrows.
	ASSERT_TRUE(nested->Message("create_output"));
	const BRect half(0, 0, kWidth / 2 - 1, kHeight - 1);
	ASSERT_TRUE(Wait([&] { return screen.Last(half); }))
		<< desk->MainScreenFrame().right << "x" << desk->MainScreenFrame().bottom;

	RecordingWindow sink;
	BRect frame(100, 600, 299, 699);
	ShowGreen(frame, &sink);
	Image image;
	ASSERT_TRUE(Wait([&] {
		return nested->Screenshot(&image, "WL-1") && image.At(100, 600) == 0x00ff00;
	}));

	// The first output goes: the second is main, our window is shown on it.
	ASSERT_TRUE(sway->Message("[title=\"wlroots - WL-1\"] kill"));
	const BRect whole(0, 0, kWidth - 1, kHeight - 1);
	EXPECT_TRUE(Wait([&] { return screen.Last(whole); }))
		<< desk->MainScreenFrame().left << "," << desk->MainScreenFrame().right;
	EXPECT_TRUE(Wait([&] {
		return nested->Screenshot(&image, "WL-2") && image.At(100, 600) == 0x00ff00
			&& image.At(299, 699) == 0x00ff00 && image.At(300, 699) != 0x00ff00;
	}));
	EXPECT_FALSE(lost);
}

TEST_F(WaylandDesktopTest, ADesktopEntryGivesTheProgramAndTheIcon)
{
	// Before the desktop's first look at the data directories, which are read once.
	std::string data = MakeAppData(sway->RuntimeDir());
	setenv("XDG_DATA_DIRS", data.c_str(), 1);
	setenv("XDG_DATA_HOME", (sway->RuntimeDir() + "/nothing").c_str(), 1);
	OpenDesktop();
	StartClient("Foo", {"foo"});   // org.example.Foo.desktop, its reverse-DNS name
	team_id team = -1;
	ASSERT_TRUE(Wait([&] { return (team = TeamOf("application/x-vnd.foo")) != -1; }));
	desktop::AppRecord app;
	ASSERT_TRUE(desk->GetApp(team, &app));
	EXPECT_STREQ(app.ref.name, "foo-app");
	desktop::Icon icon;
	ASSERT_TRUE(desk->AppIcon(app.ref, &icon));
	ASSERT_EQ(icon.pixels.size(), size_t(icon.width) * icon.height);
	ASSERT_GT(icon.width, 0);
	EXPECT_EQ(icon.pixels[icon.pixels.size() / 2], 0xff000000u | kFooColour);
}

TEST_F(WaylandDesktopTest, ToplevelsAlreadyThereAreTeamsFromTheStart)
{
	StartClient("early", {"e1", "e2"});
	OpenDesktop();
	team_id team = TeamOf("application/x-vnd.early");
	ASSERT_NE(team, -1);
	// The client's second toplevel may reach the compositor after the desktop
	// has read the first; it joins the team read at the start.
	std::vector<std::string> titles;
	EXPECT_TRUE(Wait([&] {
		titles = Titles(team);
		std::sort(titles.begin(), titles.end());   // in the order the compositor lists them
		return titles == std::vector<std::string>{"e1", "e2"};
	})) << titles.size() << " titles";
	EXPECT_TRUE(roster.Notices().empty());   // read at the start, not told
}

TEST_F(WaylandDesktopTest, HostileTitlesAndAppIdsComeBackClean)
{
	OpenDesktop();
	xtest::Process* a = StartClient("hostile", {"plain"});
	std::string hex = "ff80c0af";   // invalid sequences
	for (int i = 0; i < 1300; i++)
		hex += "e282ac";            // the euro sign: 3900 bytes, within one message
	a->WriteLine("title 0 " + hex);
	team_id team = -1;
	ASSERT_TRUE(Wait([&] {
		team = TeamOf("application/x-vnd.hostile");
		std::vector<std::string> titles = Titles(team);
		return titles.size() == 1 && titles[0] != "plain";
	}));
	std::string title = Titles(team)[0];
	EXPECT_LE(title.size(), 1024u);
	EXPECT_EQ(title.substr(0, 3), "\xef\xbf\xbd");   // U+FFFD
	EXPECT_EQ(title.size() % 3, 0u);                  // cut on a character boundary

	// Toplevels that come and go at once leave no team behind, and launch
	// no more than they quit.
	std::string line;
	for (const char* appId : {"flash.app", ""}) {
		std::string idHex;
		for (const char* c = appId; *c; c++) {
			char two[3];
			snprintf(two, sizeof(two), "%02x", (unsigned char)*c);
			idHex += two;
		}
		a->WriteLine("flash " + (idHex.empty() ? std::string("20") : idHex));
		while (a->ReadLine(&line, Scaled(10000)) && line != "done") {
		}
	}
	ASSERT_TRUE(desk->Sync());
	ASSERT_TRUE(desk->Sync());
	EXPECT_EQ(roster.Count('L', "application/x-vnd.flash.app"),
		roster.Count('Q', "application/x-vnd.flash.app"));
	EXPECT_EQ(TeamOf("application/x-vnd.flash.app"), -1);
	EXPECT_EQ(desk->Teams().size(), 1u);
}

TEST_F(WaylandDesktopTest, BringToFrontActivatesOnOurSeat)
{
	OpenDesktop();
	const std::string alpha = "application/x-vnd.alpha";
	xtest::Process* a = StartClient("alpha", {"one", "two"});
	xtest::Process* b = StartClient("beta", {"b"});
	ASSERT_TRUE(Wait([&] { return TeamOf("application/x-vnd.beta") != -1; }));
	team_id teamA = TeamOf(alpha);
	ASSERT_TRUE(Wait([&] { return desk->WindowTokens(teamA).size() == 2; }));
	// Activations from the mapping are told before counting from here.
	ASSERT_TRUE(desk->Sync());
	ASSERT_TRUE(desk->Sync());
	int activationsBefore = roster.Count('A', alpha);

	auto sawActivated = [](xtest::Process* p, const std::string& expected) {
		std::string line;
		while (p->ReadLine(&line, Scaled(10000)))
			if (line == expected)
				return true;
		return false;
	};
	// Window "one" (index 0) to the front: its team becomes the active one.
	desk->BringWindowToFront(desk->WindowTokens(teamA)[0]);
	EXPECT_TRUE(sawActivated(a, "activated 0"));
	ASSERT_TRUE(Wait([&] { return roster.Count('A', alpha) == activationsBefore + 1; }));

	// Away to beta, then the whole of alpha back: the most recently
	// activated toplevel ("one", though "two" was mapped later) ends on top.
	desk->BringTeamToFront(TeamOf("application/x-vnd.beta"));
	EXPECT_TRUE(sawActivated(b, "activated 0"));
	EXPECT_TRUE(sawActivated(a, "deactivated 0"));
	desk->BringTeamToFront(teamA);
	EXPECT_TRUE(Wait([&] { return roster.Count('A', alpha) == activationsBefore + 2; }));
	EXPECT_TRUE(sawActivated(a, "activated 0"));
}

// Sway moves its focus to a layer surface that asks for the keyboard (the
// toplevel is deactivated meanwhile), and back to the toplevel that had it
// once the surface asks no more: what the seam promises as "the focus stays
// where it was".
TEST_F(WaylandDesktopTest, TheToplevelThatHadTheKeyboardHasItAgainOnceGivenBack)
{
	std::string error;
	auto keyboard = VirtualKeyboard::Connect(sway->RuntimeDir() + "/" + sway->DisplayName(),
		&error);
	ASSERT_TRUE(keyboard) << error;
	OpenDesktop();
	xtest::Process* a = StartClient("alpha", {"one"});
	auto saw = SawLine;
	ASSERT_TRUE(saw(a, "activated 0"));
	RecordingWindow sink;
	desktop::WindowHandle w = ShowGreen(BRect(100, 100, 299, 199), &sink);
	ASSERT_TRUE(Wait([&] { return desk->CommittedFrames(w) > 0; }));

	ASSERT_TRUE(desk->Sync());
	ASSERT_TRUE(desk->Sync());
	int before = roster.Count('A', "application/x-vnd.alpha");
	ASSERT_EQ(desk->TakeKeyboard(w), B_OK);
	EXPECT_TRUE(saw(a, "deactivated 0"));
	ASSERT_TRUE(keyboard->Press("Down"));
	ASSERT_TRUE(Wait([&] { return sink.Keys().size() == 1; }));
	ASSERT_EQ(desk->ReleaseKeyboard(w), B_OK);
	EXPECT_TRUE(saw(a, "activated 0"));
	ASSERT_TRUE(desk->Sync());
	ASSERT_TRUE(desk->Sync());
	// Away and back to the same team is no news for the kit.
	EXPECT_EQ(roster.Count('A', "application/x-vnd.alpha"), before);
	EXPECT_EQ(sink.keyboardLost, 0);
}

// That watchers hear the bottom row is the seam's contract (tests/contract);
// here, that the input strip is that row alone and goes with the watchers.
TEST_F(WaylandDesktopTest, TheInputStripIsTheBottomRowOnlyWhileSomeoneWatches)
{
	OpenDesktop();
	RecordingWindow sink;
	desktop::WindowHandle w = Window(BRect(500, 600, 799, 659), &sink);
	desk->WatchPointer(w, true);   // hidden and watching, as the dock's sensor is
	ASSERT_TRUE(desk->Sync());
	ASSERT_TRUE(desk->Sync());
	std::unique_ptr<Pointer> pointer = Pointer::Connect(*sway, kWidth, kHeight);
	ASSERT_TRUE(pointer);

	pointer->MoveTo(640, kHeight - 1);
	EXPECT_TRUE(Wait([&] {
		return sink.Saw([](const PointerEvent& e) {
			return !e.overWindow && e.screen == BPoint(640, kHeight - 1);
		});
	}));
	pointer->MoveTo(20, kHeight - 1);
	EXPECT_TRUE(Wait([&] {
		return sink.Saw([](const PointerEvent& e) { return e.screen == BPoint(20, kHeight - 1); });
	}));
	// Above the bottom row the strip is not; without watchers it goes.
	sink.Clear();
	pointer->MoveTo(640, kHeight - 2);
	desk->WatchPointer(w, false);
	ASSERT_TRUE(desk->Sync());
	pointer->MoveTo(700, kHeight - 1);
	ASSERT_TRUE(desk->Sync());
	for (const PointerEvent& e : sink.Events())
		EXPECT_EQ(e.screen.y, kHeight - 1) << "a movement above the bottom row was reported";
	EXPECT_FALSE(sink.Saw([](const PointerEvent& e) { return e.screen.x == 700; }));
}

TEST_F(WaylandDesktopTest, TheCompositorGoingAwayIsTold)
{
	OpenDesktop();
	EXPECT_FALSE(lost);
	sway->Kill();
	EXPECT_TRUE(Wait([&] { return lost.load(); }));
}

}  // namespace
}  // namespace wltest
