// The seam's contract, the same cases on every desktop: our windows stand
// where the kit puts them, pointer input reaches them with crossings told
// once, watchers hear motion while hidden, the roster follows applications
// and their windows, and bringing an application forward activates it.
#include "Contract.h"
#include "DesktopReads.h"

#include <algorithm>

namespace contract {

using desktop::PointerEvent;
using desktop::WindowHandle;

uint32_t PatternAt(int x, int y, int width, int height)
{
	bool right = x >= width / 2, lower = y >= height / 2;
	static const uint32_t kQuarters[4] = {0xd02010, 0x10d020, 0x2010d0, 0xc0c020};
	return kQuarters[(right ? 1 : 0) + (lower ? 2 : 0)];
}

void ContractTest::SetUp()
{
	std::string error;
	driver = GetParam().make(&error);
	ASSERT_TRUE(driver) << GetParam().name << ": " << error;
	desk = &driver->Desk();
	desk->SetRosterSink(&roster);
}

void ContractTest::TearDown()
{
	if (desk != nullptr)
		desk->SetRosterSink(nullptr);
	driver.reset();
}

void ContractTest::Present(WindowHandle window, BRect frame)
{
	int width = std::max(1, int(frame.right - frame.left) + 1);
	int height = std::max(1, int(frame.bottom - frame.top) + 1);
	std::vector<uint32> pixels(size_t(width) * height);
	for (int y = 0; y < height; y++)
		for (int x = 0; x < width; x++)
			pixels[size_t(y) * width + x] = 0xff000000u | PatternAt(x, y, width, height);
	desk->PresentFrame(window, frame, pixels.data(), width, height, width * 4);
}

WindowHandle ContractTest::Open(BRect frame, recording::Window* sink, desktop::WindowLook look,
	bool show)
{
	WindowHandle window = desk->CreateWindow(
		{"contract", frame, look, desktop::WindowFeel::kFloatingAll, {.noWorkspaceActivation = true}},
		sink);
	Present(window, frame);
	if (show)
		desk->ShowWindow(window);
	return window;
}

bool ContractTest::ScreenShows(const std::function<bool(const Screen&)>& check)
{
	Screen screen;
	return Wait([&] { return driver->Snapshot(&screen) && check(screen); });
}

team_id ContractTest::TeamOf(const std::string& name)
{
	return reads::TeamOf(*desk, "application/x-vnd." + name);
}

std::vector<std::string> ContractTest::Titles(team_id team)
{
	return reads::Titles(*desk, team);
}

namespace {

struct Placed {
	int x, y, width, height;   // the pixels the window covers
};

// Whether the screen shows the pattern of a window covering `p`, exactly:
// the corners of what is on the screen come from the pattern's matching
// pixels, and nothing of the pattern is just outside.
bool ShowsAt(const Screen& s, Placed p, bool bordered)
{
	int left = std::max(p.x, 0), top = std::max(p.y, 0);
	int right = std::min(p.x + p.width, s.width) - 1, bottom = std::min(p.y + p.height, s.height) - 1;
	for (int x : {left, right})
		for (int y : {top, bottom})
			if (s.At(x, y) != PatternAt(x - p.x, y - p.y, p.width, p.height))
				return false;
	int gap = bordered ? 2 : 1;   // the border's pixel, then the bare screen
	uint32_t corner = PatternAt(0, 0, p.width, p.height);
	return s.At(p.x - gap, top) != corner && s.At(left, p.y - gap) != corner;
}

// The last point a case moved to inside `frame`, and the first outside: the
// leave tells the first point outside, which a desktop that sees no motion
// off its windows puts just past the edge nearest the last point inside.
BPoint FirstOutside(BPoint inside, BPoint outside, BRect frame, bool seesOutside)
{
	if (seesOutside)
		return outside;
	float toLeft = inside.x - frame.left, toRight = frame.right - inside.x;
	float toTop = inside.y - frame.top, toBottom = frame.bottom - inside.y;
	float nearest = std::min({toLeft, toRight, toTop, toBottom});
	if (nearest == toTop)
		return BPoint(inside.x, frame.top - 1);
	if (nearest == toBottom)
		return BPoint(inside.x, frame.bottom + 1);
	if (nearest == toLeft)
		return BPoint(frame.left - 1, inside.y);
	return BPoint(frame.right + 1, inside.y);
}

}  // namespace

TEST_P(ContractTest, WindowsStandExactlyWhereTheKitPutsThem)
{
	int b = Bottom();
	struct Case {
		const char* what;
		BRect frame;
		Placed placed;
	} cases[] = {
		{"whole pixels", BRect(100, 200, 199, 249), {100, 200, 100, 50}},
		{"fractions cut", BRect(100.7f, 200.2f, 199.9f, 249.5f), {100, 200, 100, 50}},
		{"at rest", BRect(467.5f, b - 60, 555.5f, b - 11), {467, b - 60, 89, 50}},
		// The slide leaves most of the bar below the screen's bottom edge.
		{"mostly below", BRect(467, b - 20, 555, b + 29), {467, b - 20, 89, 50}},
		{"one row on the screen", BRect(467, b, 555, b + 49), {467, b, 89, 50}},
		// Empty and inverted frames still show one pixel.
		{"empty", BRect(10, 10, 10, 10), {10, 10, 1, 1}},
		{"inverted", BRect(10, 10, 9.5f, 5), {10, 10, 1, 1}},
		{"off the top left", BRect(-20, -10, 19, 9), {-20, -10, 40, 20}},
		{"off the left", BRect(-50, 300, 149, 399), {-50, 300, 200, 100}},
	};
	recording::Window& sink = NewSink();
	WindowHandle window = Open(BRect(0, 0, 10, 10), &sink);
	for (const Case& c : cases) {
		desk->SetWindowFrame(window, c.frame);
		Present(window, c.frame);
		EXPECT_TRUE(ScreenShows([&](const Screen& s) { return ShowsAt(s, c.placed, true); }))
			<< c.what;
	}
	desk->DestroyWindow(window);
}

TEST_P(ContractTest, ABorderedWindowHasItsBorderOutsideTheFrame)
{
	CONTRACT_NEEDS(kBorderPixels);
	recording::Window& sink = NewSink();
	WindowHandle window = Open(BRect(400, 300, 499, 349), &sink);
	const uint32_t kBorder = 0x505050;
	EXPECT_TRUE(ScreenShows([&](const Screen& s) {
		return ShowsAt(s, {400, 300, 100, 50}, true) && s.At(399, 299) == kBorder
			&& s.At(500, 350) == kBorder && s.At(399, 320) == kBorder && s.At(500, 320) == kBorder
			&& s.At(398, 320) != kBorder;
	}));
	// A plain one has none.
	recording::Window& plainSink = NewSink();
	WindowHandle plain = Open(BRect(600, 300, 699, 349), &plainSink, desktop::WindowLook::kPlain);
	EXPECT_TRUE(ScreenShows([&](const Screen& s) {
		return ShowsAt(s, {600, 300, 100, 50}, false) && s.At(599, 320) != kBorder;
	}));
	desk->DestroyWindow(plain);
	desk->DestroyWindow(window);
}

TEST_P(ContractTest, AWiderStrideAndALargeFrameReachTheScreen)
{
	recording::Window& sink = NewSink();
	BRect big(0, 0, 899, 599);
	WindowHandle window = Open(BRect(300, 300, 339, 319), &sink);
	desk->SetWindowFrame(window, big);
	std::vector<uint32> large(1000 * 600, 0xff406080);
	for (int y = 0; y < 600; y++) {
		large[y * 1000 + 899] = 0xff804020;
		large[y * 1000 + 900] = 0xffffffff;   // in the stride's padding: never shown
	}
	desk->PresentFrame(window, big, large.data(), 900, 600, 1000 * 4);
	EXPECT_TRUE(ScreenShows([&](const Screen& s) {
		return s.At(0, 0) == 0x406080 && s.At(898, 599) == 0x406080 && s.At(899, 599) == 0x804020
			&& s.At(899, 0) == 0x804020;
	}));
	desk->DestroyWindow(window);
}

TEST_P(ContractTest, ShowHideAndDestroyAndTheLastFrameShownAgain)
{
	recording::Window& sink = NewSink();
	Placed placed{100, 100, 40, 40};
	WindowHandle window = Open(BRect(100, 100, 139, 139), &sink, desktop::WindowLook::kBordered,
		false);
	ASSERT_TRUE(driver->CatchUp());
	Screen screen;
	ASSERT_TRUE(driver->Snapshot(&screen));
	EXPECT_FALSE(ShowsAt(screen, placed, true)) << "a new window is hidden";
	desk->ShowWindow(window);
	EXPECT_TRUE(ScreenShows([&](const Screen& s) { return ShowsAt(s, placed, true); }));
	desk->HideWindow(window);
	EXPECT_TRUE(ScreenShows([&](const Screen& s) { return !ShowsAt(s, placed, true); }));
	// Shown again without a new frame: the last one comes back.
	desk->ShowWindow(window);
	EXPECT_TRUE(ScreenShows([&](const Screen& s) { return ShowsAt(s, placed, true); }));
	desk->DestroyWindow(window);
	EXPECT_TRUE(ScreenShows([&](const Screen& s) { return !ShowsAt(s, placed, true); }));
	// Calls on a window that has gone do nothing.
	desk->ShowWindow(window);
	desk->SetWindowFrame(window, BRect(0, 0, 5, 5));
	uint32 pixel = 0xffffffff;
	desk->PresentFrame(window, BRect(0, 0, 0, 0), &pixel, 1, 1, 4);
	desk->WatchPointer(window, true);
	desk->DestroyWindow(window);
	EXPECT_TRUE(driver->CatchUp());
	EXPECT_TRUE(ScreenShows([&](const Screen& s) { return s.At(0, 0) != 0xffffff; }));
}

// Seen in the stacking order where the desktop tells it, and always in the
// pixels: ours whole on the screen over the applications' windows.
TEST_P(ContractTest, OurWindowsStandAboveApplicationsRaisedLater)
{
	CONTRACT_NEEDS(kClientPixels);
	bool stacking = driver->Lacks(Lack::kStacking).empty();
	std::unique_ptr<Client> first = driver->Start("earlier", {"earlier"});
	ASSERT_TRUE(first);
	recording::Window& sink = NewSink();
	WindowHandle window = Open(BRect(50, 50, 149, 99), &sink);
	auto above = [&] {
		Screen screen;
		return driver->CatchUp() && (!stacking || driver->AboveClients(window))
			&& driver->Snapshot(&screen) && ShowsAt(screen, {50, 50, 100, 50}, true);
	};
	ASSERT_TRUE(Wait([&] { return TeamOf("earlier") != -1; }));
	desk->BringTeamToFront(TeamOf("earlier"));
	EXPECT_TRUE(Wait(above));
	// A window mapped afterwards ends below ours too.
	std::unique_ptr<Client> later = driver->Start("later", {"later"});
	ASSERT_TRUE(later);
	EXPECT_TRUE(Wait(above));
	desk->DestroyWindow(window);
}

TEST_P(ContractTest, PointerEntersMovesClicksAndLeavesOnceWithThePointOutside)
{
	recording::Window& sink = NewSink();
	BRect frame(200, 200, 299, 249);
	Open(frame, &sink);
	ASSERT_TRUE(ScreenShows([&](const Screen& s) { return ShowsAt(s, {200, 200, 100, 50}, true); }));
	driver->MovePointer(10, 10);
	driver->MovePointer(210, 220);
	EXPECT_TRUE(Wait([&] { return sink.Saw(PointerEvent::kMoved, 210, 220, true); }));
	driver->MovePointer(250, 215);
	EXPECT_TRUE(Wait([&] { return sink.Saw(PointerEvent::kMoved, 250, 215, true); }));
	driver->Click();
	EXPECT_TRUE(Wait([&] {
		return sink.Saw(PointerEvent::kButtonDown, 250, 215, true)
			&& sink.Saw(PointerEvent::kButtonUp, 250, 215, true);
	}));
	for (const PointerEvent& e : sink.Events()) {
		if (e.kind == PointerEvent::kButtonDown) {
			EXPECT_EQ(e.buttons, 1u);
		} else if (e.kind == PointerEvent::kButtonUp) {
			EXPECT_EQ(e.buttons, 0u);
		}
	}
	ASSERT_TRUE(driver->CatchUp());
	sink.Clear();
	driver->MovePointer(600, 100);
	ASSERT_TRUE(Wait([&] { return !sink.Events().empty(); }));
	PointerEvent leave = sink.Events().back();
	EXPECT_FALSE(leave.overWindow);
	BPoint expected = FirstOutside(BPoint(250, 215), BPoint(600, 100), frame,
		driver->Lacks(Lack::kMotionOutside).empty());
	EXPECT_EQ(leave.screen, expected) << leave.screen.x << "," << leave.screen.y;
	// Once: motion further out is no one's.
	driver->MovePointer(610, 100);
	ASSERT_TRUE(driver->CatchUp());
	EXPECT_EQ(sink.Events().size(), 1u);
}

TEST_P(ContractTest, AWheelIsNoClick)
{
	CONTRACT_NEEDS(kWheel);
	recording::Window& sink = NewSink();
	Open(BRect(200, 200, 299, 249), &sink);
	ASSERT_TRUE(ScreenShows([&](const Screen& s) { return ShowsAt(s, {200, 200, 100, 50}, true); }));
	driver->MovePointer(220, 220);
	ASSERT_TRUE(Wait([&] { return sink.Saw(PointerEvent::kMoved, 220, 220, true); }));
	// The entry and the motion can reach the sink one at a time: both are in
	// before the slate is wiped.
	ASSERT_TRUE(driver->CatchUp());
	sink.Clear();
	driver->Wheel();
	ASSERT_TRUE(driver->CatchUp());
	EXPECT_TRUE(sink.Events().empty()) << sink.Events().size() << " events, the first of kind "
		<< (sink.Events().empty() ? -1 : int(sink.Events()[0].kind));
}

TEST_P(ContractTest, AWatchingWindowHearsMotionEvenHidden)
{
	int b = Bottom();
	std::unique_ptr<Client> client = driver->Start("under", {"under the pointer"});
	ASSERT_TRUE(client);
	recording::Window& sink = NewSink();
	BRect frame(500, b - 49, 799, b);
	WindowHandle window = Open(frame, &sink, desktop::WindowLook::kBordered, false);
	desk->WatchPointer(window, true);   // hidden and watching, as the dock's sensor is
	ASSERT_TRUE(driver->CatchUp());
	std::vector<BPoint> away{{640, float(b)}, {20, float(b)}};
	if (driver->Lacks(Lack::kWholeScreenWatch).empty()) {
		int x = 0, y = 0;
		if (client->Inside(0, &x, &y))
			away.push_back(BPoint(x, y));   // over another client's window
		away.push_back(BPoint(900, 10));
	}
	for (BPoint p : away) {
		driver->MovePointer(int(p.x), int(p.y));
		EXPECT_TRUE(Wait([&] { return sink.Saw(PointerEvent::kMoved, p.x, p.y, false); }))
			<< p.x << "," << p.y;
	}

	// Shown, motion over it comes as its own, never as outside motion.
	desk->ShowWindow(window);
	ASSERT_TRUE(ScreenShows([&](const Screen& s) { return ShowsAt(s, {500, b - 49, 300, 50}, true); }));
	sink.Clear();
	driver->MovePointer(650, b);
	ASSERT_TRUE(Wait([&] { return sink.Saw(PointerEvent::kMoved, 650, b, true); }));
	ASSERT_TRUE(driver->CatchUp());
	EXPECT_FALSE(sink.Saw(PointerEvent::kMoved, 650, b, false));

	// Watching off: no more outside motion.
	driver->MovePointer(300, b);
	ASSERT_TRUE(Wait([&] { return sink.Saw(PointerEvent::kMoved, 300, b, false); }));
	desk->HideWindow(window);
	desk->WatchPointer(window, false);
	ASSERT_TRUE(driver->CatchUp());
	sink.Clear();
	driver->MovePointer(5, b);
	driver->MovePointer(6, b);
	ASSERT_TRUE(driver->CatchUp());
	EXPECT_TRUE(sink.Events().empty());
	desk->DestroyWindow(window);
}

// Over one of our own windows the watcher is told from that window's motion;
// each way of leaving it (moving off, the window hidden under the pointer)
// must hand back to motion anywhere. Along the bottom row, which every
// desktop's watchers hear.
TEST_P(ContractTest, AWatcherKeepsHearingMotionOverAndAfterAnotherOfOurWindows)
{
	int b = Bottom();
	recording::Window& watcherSink = NewSink();
	recording::Window& barSink = NewSink();
	WindowHandle watcher =
		Open(BRect(100, b - 49, 199, b), &watcherSink, desktop::WindowLook::kBordered, false);
	desk->WatchPointer(watcher, true);
	WindowHandle bar = Open(BRect(700, b - 99, 899, b), &barSink);
	ASSERT_TRUE(ScreenShows([&](const Screen& s) { return ShowsAt(s, {700, b - 99, 200, 100}, true); }));
	ASSERT_TRUE(driver->CatchUp());

	enum Action { kMove, kHideFirst, kShowFirst, kDestroyFirst };
	struct Step {
		const char* what;
		int x;
		Action action;
	} steps[] = {
		{"into the bar", 750, kMove},
		{"within the bar", 760, kMove},
		{"within the bar again", 770, kMove},
		{"off the bar", 950, kMove},
		{"on, off it", 960, kMove},
		{"back into the bar", 780, kMove},
		{"after the bar is hidden under the pointer", 790, kHideFirst},
		{"once more, elsewhere", 300, kMove},
		{"into the bar shown again", 800, kShowFirst},
		{"after the bar is destroyed under the pointer", 810, kDestroyFirst},
		{"and on", 820, kMove},
	};
	Placed barPlaced{700, b - 99, 200, 100};
	for (const Step& step : steps) {
		if (step.action == kHideFirst)
			desk->HideWindow(bar);
		if (step.action == kShowFirst)
			desk->ShowWindow(bar);
		if (step.action == kDestroyFirst)
			desk->DestroyWindow(bar);
		bool shown = step.action == kShowFirst;
		if (step.action != kMove) {
			ASSERT_TRUE(ScreenShows([&](const Screen& s) {
				return ShowsAt(s, barPlaced, true) == shown;
			})) << step.what;
		}
		driver->MovePointer(step.x, b);
		EXPECT_TRUE(Wait([&] { return watcherSink.Saw(PointerEvent::kMoved, step.x, b, false); }))
			<< step.what;
	}
	// The bar heard its own motion as its own.
	EXPECT_TRUE(barSink.Saw(PointerEvent::kMoved, 760, b, true));
	EXPECT_FALSE(barSink.Saw(PointerEvent::kMoved, 760, b, false));
	desk->DestroyWindow(watcher);
}

TEST_P(ContractTest, TeamsFollowApplicationsAndTheirWindows)
{
	std::unique_ptr<Client> alpha = driver->Start("alpha", {"one", "two"});
	std::unique_ptr<Client> beta = driver->Start("beta", {"b"});
	ASSERT_TRUE(alpha && beta);
	ASSERT_TRUE(Wait([&] { return TeamOf("alpha") != -1 && TeamOf("beta") != -1; }));
	team_id teamA = TeamOf("alpha"), teamB = TeamOf("beta");
	ASSERT_TRUE(Wait([&] { return Titles(teamA).size() == 2; }));
	EXPECT_EQ(Titles(teamA), (std::vector<std::string>{"one", "two"}));
	// Each launch is told once, however its windows came.
	ASSERT_TRUE(Wait([&] { return roster.Count('L', teamA) > 0 && roster.Count('L', teamB) > 0; }));
	ASSERT_TRUE(driver->CatchUp());
	EXPECT_EQ(roster.Count('L', teamA), 1);
	EXPECT_EQ(roster.Count('L', teamB), 1);
	EXPECT_EQ(roster.Count('L', "application/x-vnd.alpha"), 1);

	desktop::AppRecord app;
	ASSERT_TRUE(desk->GetApp(teamA, &app));
	EXPECT_EQ(app.team, teamA);
	EXPECT_EQ(app.signature, "application/x-vnd.alpha");
	driver->CheckRecord(app, "alpha");
	desktop::WindowRecord record;
	ASSERT_TRUE(desk->GetWindow(desk->WindowTokens(teamA)[0], &record));
	EXPECT_EQ(record.team, teamA);
	EXPECT_EQ(record.title, "one");
	EXPECT_EQ(record.kind, desktop::WindowKind::kNormal);
	EXPECT_FALSE(record.minimised);
	desktop::Icon icon;
	EXPECT_TRUE(desk->AppIcon(app.ref, &icon));
	EXPECT_GT(icon.width, 0);
	EXPECT_EQ(icon.pixels.size(), size_t(icon.width) * icon.height);

	// One of two windows closing is no quit; the last one is.
	ASSERT_TRUE(alpha->CloseWindow(0));
	ASSERT_TRUE(Wait([&] { return Titles(teamA) == std::vector<std::string>{"two"}; }));
	EXPECT_EQ(roster.Count('Q', teamA), 0);
	ASSERT_TRUE(desk->GetWindow(desk->WindowTokens(teamB)[0], &record));
	ASSERT_TRUE(beta->Quit());
	ASSERT_TRUE(Wait([&] { return roster.Count('Q', teamB) == 1; }));
	EXPECT_EQ(TeamOf("beta"), -1);
	EXPECT_FALSE(desk->GetApp(teamB, &app));
	EXPECT_TRUE(desk->WindowTokens(teamB).empty());
	// A window or team that has gone is ignored.
	desk->BringWindowToFront(record.id);
	desk->BringTeamToFront(teamB);
	EXPECT_FALSE(desk->GetWindow(record.id, &record));
	EXPECT_TRUE(driver->CatchUp());
	EXPECT_EQ(roster.Count('Q', teamB), 1);
	EXPECT_EQ(roster.Count('Q'), 1);
}

TEST_P(ContractTest, BringingAnApplicationForwardActivatesIt)
{
	CONTRACT_NEEDS(kActivation);
	std::unique_ptr<Client> alpha = driver->Start("alpha", {"one", "two"});
	std::unique_ptr<Client> beta = driver->Start("beta", {"b"});
	ASSERT_TRUE(alpha && beta);
	ASSERT_TRUE(Wait([&] { return TeamOf("beta") != -1 && TeamOf("alpha") != -1; }));
	team_id teamA = TeamOf("alpha"), teamB = TeamOf("beta");
	ASSERT_TRUE(Wait([&] { return desk->WindowTokens(teamA).size() == 2; }));
	// Activations from the mapping are told before counting from here.
	ASSERT_TRUE(Wait([&] { return roster.Count('A', teamB) > 0; }));
	ASSERT_TRUE(driver->CatchUp());
	int before = roster.Count('A', teamA);

	desk->BringWindowToFront(desk->WindowTokens(teamA)[0]);
	EXPECT_TRUE(Wait([&] { return roster.Count('A', teamA) == before + 1; }));
	int beforeB = roster.Count('A', teamB);
	desk->BringTeamToFront(teamB);
	EXPECT_TRUE(Wait([&] { return roster.Count('A', teamB) == beforeB + 1; }));
	desk->BringTeamToFront(teamA);
	EXPECT_TRUE(Wait([&] { return roster.Count('A', teamA) == before + 2; }));
	// Strangers are ignored without a word.
	desk->BringWindowToFront(0x7ffffff);
	desk->BringTeamToFront(123456789);
	ASSERT_TRUE(driver->CatchUp());
	EXPECT_EQ(roster.Count('A', teamA), before + 2);
	EXPECT_EQ(roster.Count('A', 123456789), 0);
}

// Sync is the desktop's word that it has caught up: what was asked before
// it is done, and what the display had sent by then is read and told, with
// no wait after it.
TEST_P(ContractTest, SyncReturnsOnceWhatCameBeforeIsHandledAndTold)
{
	std::unique_ptr<Client> client = driver->Start("synced", {"synced one", "synced two"});
	ASSERT_TRUE(client);
	ASSERT_TRUE(desk->Sync());
	team_id team = TeamOf("synced");
	ASSERT_NE(team, -1);
	EXPECT_EQ(Titles(team), (std::vector<std::string>{"synced one", "synced two"}));
	EXPECT_EQ(roster.Count('L', team), 1);

	recording::Window& sink = NewSink();
	WindowHandle window = Open(BRect(300, 300, 399, 349), &sink);
	desk->WatchPointer(window, true);
	desk->HideWindow(window);
	ASSERT_TRUE(desk->Sync());
	driver->MovePointer(20, Bottom());
	ASSERT_TRUE(driver->CatchUp());
	EXPECT_TRUE(sink.Saw(PointerEvent::kMoved, 20, Bottom(), false));
	desk->DestroyWindow(window);
	EXPECT_TRUE(desk->Sync());
}

}  // namespace contract
