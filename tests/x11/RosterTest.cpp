// The X11 desktop's roster and window server, from real X clients: launch
// and quit notices, application and window records, bringing windows and
// teams to the front, icons, hostile properties, and the window manager or
// the display going away.
#include "AppIcons.h"
#include "DesktopFixture.h"
#include "Text.h"

#include <cairo.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>

namespace xtest {
namespace {

// The suite takes a window manager's name as its parameter, so each TEST_P below runs once under
// every manager listed at its instantiation. The server, the manager, the desktop under test and
// the recording roster come from the fixture.
class RosterTest : public DesktopTest {};

// The team's life is tied to its windows: the first brings one launch notice, a second adds a
// token but no notice, losing one of two changes only the tokens, and losing the last brings one
// quit notice.
TEST_P(RosterTest, AClientIsATeamFromItsFirstWindowToItsLast)
{
	auto client = Client();
	ASSERT_TRUE(client);
	pid_t pid = client->Proc().Pid();
	xcb_window_t first = client->Window("first");
	ASSERT_TRUE(WaitForTeam(pid));
	// Count takes the kind of notice, 'L' for launched, 'Q' for quit and 'A' for activated, and
	// optionally a team. Notices arrive in their own time, hence the wait.
	EXPECT_TRUE(WaitFor([&] { return roster.Count('L', pid) == 1; }));
	desktop::AppRecord app;
	ASSERT_TRUE(desk->GetApp(pid, &app));
	EXPECT_EQ(app.team, pid);
	EXPECT_STREQ(app.ref.name, "x11-test-client");
	EXPECT_EQ(app.signature, "application/x-vnd.x11-test-client");
	// No flags at all: an ordinary window belongs on a taskbar, so the team is not a background
	// one.
	EXPECT_EQ(app.launch, desktop::LaunchFlags());

	xcb_window_t second = client->Window("second");
	ASSERT_TRUE(WaitFor([&] { return desk->WindowTokens(pid).size() == 2; }));
	std::vector<int32> tokens = desk->WindowTokens(pid);
	// A window's token is its X id as an int32, and the tokens come in the order the windows
	// appeared.
	EXPECT_EQ(tokens, (std::vector<int32>{int32(first), int32(second)}));
	EXPECT_EQ(roster.Count('L', pid), 1);

	client->Command("destroy " + Hex(first));
	ASSERT_TRUE(WaitFor([&] { return desk->WindowTokens(pid).size() == 1; }));
	// One window is left, so the team must not have quit yet.
	EXPECT_EQ(roster.Count('Q', pid), 0);
	client->Quit();
	EXPECT_TRUE(WaitFor([&] { return roster.Count('Q', pid) == 1; }));
	EXPECT_FALSE(HasTeam(pid));
	EXPECT_FALSE(desk->GetApp(pid, &app));
	EXPECT_TRUE(desk->WindowTokens(pid).empty());
}

TEST_P(RosterTest, AProcessThatEndsQuitsEvenIfItsWindowsLinger)
{
	auto client = Client();
	pid_t pid = client->Proc().Pid();
	xcb_window_t w = client->Window("outlives its process");
	ASSERT_TRUE(WaitForTeam(pid));
	// The client leaves a child behind that keeps its windows alive, and answers "ok " with the
	// child's pid.
	std::string answer = client->Command("outlive");
	ASSERT_EQ(answer.rfind("ok ", 0), 0u) << answer;
	// The pid starts after the three characters of "ok ".
	pid_t child = pid_t(atoi(answer.c_str() + 3));
	EXPECT_TRUE(WaitFor([&] { return roster.Count('Q', pid) == 1; }));
	EXPECT_FALSE(HasTeam(pid));
	// The window being still on screen shows that the quit notice came from the process ending and
	// not from the window going away.
	EXPECT_TRUE(look->Viewable(w));   // still there, held by the child
	// The child goes on after the client by design, so the test has to end it itself.
	kill(child, SIGKILL);
}

TEST_P(RosterTest, TeamsAreListedInTheOrderTheyAppeared)
{
	std::vector<std::unique_ptr<TestClient>> clients;
	std::vector<team_id> expected;
	// Each team is waited for before the next client starts. Started together, they could appear
	// in an order other than the one in `expected`.
	for (int i = 0; i < 4; i++) {
		clients.push_back(Client());
		ASSERT_TRUE(clients.back());
		clients.back()->Window("client " + std::to_string(i));
		expected.push_back(clients.back()->Proc().Pid());
		ASSERT_TRUE(WaitForTeam(expected.back()));
	}
	EXPECT_EQ(desk->Teams(), expected);
	// A desktop opened later finds them all, in the same order, without notices.
	RecordingRoster second;
	std::string error;
	auto other = x11::X11Desktop::Open(server->Name().c_str(), {}, &error);
	ASSERT_TRUE(other) << error;
	other->SetRosterSink(&second);
	EXPECT_EQ(other->Teams(), expected);
	// After the sync a late notice would have been recorded, so the count of zero below means
	// something.
	ASSERT_TRUE(other->Sync());
	EXPECT_EQ(second.Count('L'), 0);
	other->SetRosterSink(nullptr);
}

// Two separate processes are needed: the notice tells which team became active, so the active
// window has to move from one team to the other.
TEST_P(RosterTest, ActivationNoticesFollowTheActiveWindowAcrossTeams)
{
	auto a = Client();
	auto b = Client();
	xcb_window_t wa = a->Window("a");
	xcb_window_t wb = b->Window("b");
	ASSERT_TRUE(WaitForTeam(a->Proc().Pid()) && WaitForTeam(b->Proc().Pid()));
	desk->BringWindowToFront(int32(wa));
	// At least one, not exactly one: the manager may already have made the window active when it
	// was mapped, and that gives a notice too.
	EXPECT_TRUE(WaitFor([&] { return roster.Count('A', a->Proc().Pid()) >= 1; }));
	desk->BringWindowToFront(int32(wb));
	EXPECT_TRUE(WaitFor([&] { return roster.Count('A', b->Proc().Pid()) >= 1; }));
}

TEST_P(RosterTest, BackgroundFlagWhenNoWindowWouldBeOnATaskbar)
{
	// In the commands %w stands for the window's id. They are applied before mapping, so the
	// desktop meets the window with its hints already in place.
	struct Case {
		const char* what;
		std::string command;   // applied to the window before it is mapped
		bool background;
	} cases[] = {
		{"normal", "", false},
		{"skip taskbar", "atoms %w _NET_WM_STATE _NET_WM_STATE_SKIP_TASKBAR", true},
		{"dock type", "atoms %w _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_DOCK", true},
		{"notification", "atoms %w _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NOTIFICATION", true},
		{"utility", "atoms %w _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_UTILITY", true},
		{"untransient dialog", "atoms %w _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_DIALOG", false},
	};
	for (const Case& c : cases) {
		// The flag belongs to the team, so each case needs a client of its own with a single
		// window; a second, ordinary window would change the answer.
		auto client = Client();
		ASSERT_NE(client->Prepared(c.what, c.command.empty() ? std::vector<std::string>{}
			: std::vector<std::string>{c.command}), 0u) << c.what;
		pid_t pid = client->Proc().Pid();
		ASSERT_TRUE(WaitForTeam(pid)) << c.what;
		desktop::AppRecord app;
		// The record is polled because the team may be known before its flag has settled.
		ASSERT_TRUE(WaitFor([&] {
			return desk->GetApp(pid, &app)
				&& app.launch.Has(desktop::LaunchFlag::kBackground) == c.background;
		})) << c.what << ": background " << app.launch.Bits();
		client->Quit();
	}
}

TEST_P(RosterTest, WindowRecordsCarryTitleTypeAndState)
{
	auto client = Client();
	xcb_window_t w = client->Window("caf\xc3\xa9 window");
	desktop::WindowRecord record;
	// A show level of 0 or less means the window is on screen; a minimised one has a level above
	// 0.
	ASSERT_TRUE(WaitForRecord(w, &record, [](const auto& r) { return r.showLevel <= 0; }));
	EXPECT_EQ(record.id, int32(w));
	EXPECT_EQ(record.team, client->Proc().Pid());
	EXPECT_EQ(record.title, "caf\xc3\xa9 window");
	EXPECT_EQ(record.kind, desktop::WindowKind::kNormal);
	EXPECT_FALSE(record.minimised);
	xcb_window_t owner = client->Window("owner");

	// The cases run on one window and build on each other, so their order matters. The Latin-1
	// WM_NAME set in the second case shows only in the third, once _NET_WM_NAME has been
	// overwritten with numbers. The transient hint decides the type only because the case before
	// it left a type property of the wrong format.
	struct Case {
		const char* what;
		std::string command;
		std::function<bool(const desktop::WindowRecord&)> holds;
	} cases[] = {
		{"new UTF-8 title", "utf8 %w _NET_WM_NAME renamed",
			[](const auto& r) { return r.title == "renamed"; }},
		{"_NET_WM_NAME before WM_NAME", "raw %w WM_NAME STRING 8 e96c6c65",
			[](const auto& r) { return r.title == "renamed"; }},
		{"Latin-1 WM_NAME when _NET_WM_NAME is not UTF-8", "cardinals %w _NET_WM_NAME 65 66",
			[](const auto& r) { return r.title == "\xc3\xa9lle"; }},
		{"dialog", "atoms %w _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_DIALOG",
			[](const auto& r) { return r.kind == desktop::WindowKind::kDialog; }},
		{"menu", "atoms %w _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_POPUP_MENU",
			[](const auto& r) { return r.kind == desktop::WindowKind::kMenu; }},
		{"unknown types, then normal", "atoms %w _NET_WM_WINDOW_TYPE _JUNK _NET_WM_WINDOW_TYPE_NORMAL",
			[](const auto& r) { return r.kind == desktop::WindowKind::kNormal; }},
		{"types of the wrong format", "raw %w _NET_WM_WINDOW_TYPE ATOM 8 0102030405",
			[](const auto& r) { return r.kind == desktop::WindowKind::kNormal; }},
		// Each hint changed alone still decides the type with the other.
		{"transient, of no type: a dialog", "windowprop %w WM_TRANSIENT_FOR " + Hex(owner),
			[](const auto& r) { return r.kind == desktop::WindowKind::kDialog; }},
		{"a declared type over the transient hint",
			"atoms %w _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL",
			[](const auto& r) { return r.kind == desktop::WindowKind::kNormal; }},
	};
	for (const Case& c : cases) {
		std::string command = c.command;
		// Each command names the window once, so replacing the first %w is enough.
		command.replace(command.find("%w"), 2, Hex(w));
		ASSERT_EQ(client->Command(command), "ok") << c.what;
		EXPECT_TRUE(WaitForRecord(w, &record, c.holds)) << c.what << ": title '" << record.title
			<< "' kind " << int(record.kind);
	}
}

TEST_P(RosterTest, FullScreenAndMinimisedWindows)
{
	auto client = Client();
	xcb_window_t full = client->Window("full");
	xcb_window_t mini = client->Window("mini");
	desktop::WindowRecord record;
	ASSERT_TRUE(WaitForRecord(mini, &record, [](const auto& r) { return r.showLevel <= 0; }));
	// Full screen as a client asks for it: a _NET_WM_STATE message to the manager.
	Display& d = *look;
	// The message follows the EWMH standard: value 0 is the action, 1 for add; value 1 is the
	// state to add; value 3 says that an ordinary application asks. The unused values stay zero
	// from the initialiser.
	xcb_client_message_event_t m{};
	m.response_type = XCB_CLIENT_MESSAGE;
	m.format = 32;
	m.window = full;
	m.type = d.Atom("_NET_WM_STATE");
	m.data.data32[0] = 1;
	m.data.data32[1] = d.Atom("_NET_WM_STATE_FULLSCREEN");
	m.data.data32[3] = 1;
	// The message names the client's window but goes to the root with both substructure masks,
	// which is how it reaches the window manager. The manager then sets the state, and the desktop
	// reads it from there.
	xcb_send_event(d.Connection(), 0, d.Root(),
		XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
		reinterpret_cast<const char*>(&m));
	// xcb only queues the request, so the sync makes sure that it reaches the server.
	d.Sync();
	EXPECT_TRUE(WaitForRecord(full, &record,
		[](const auto& r) { return r.kind == desktop::WindowKind::kFullScreen; }));

	client->Command("minimise " + Hex(mini));
	EXPECT_TRUE(WaitForRecord(mini, &record,
		[](const auto& r) { return r.minimised && r.showLevel > 0; }));
	// Bringing it to the front brings it back.
	desk->BringWindowToFront(int32(mini));
	EXPECT_TRUE(WaitForRecord(mini, &record,
		[](const auto& r) { return !r.minimised && r.showLevel <= 0; }));
	// Being visible again is not enough: the window must also end up as the active one.
	EXPECT_TRUE(WaitFor([&] { return look->ActiveWindow() == mini; }));
}

TEST_P(RosterTest, BringWindowToFrontActivatesIt)
{
	auto a = Client();
	auto b = Client();
	xcb_window_t wa = a->Window("a");
	xcb_window_t wb = b->Window("b");
	// The window mapped last starts out active. Waiting for that makes the later move to `wa` a
	// real change and keeps a late activation of `wb` from undoing it.
	ASSERT_TRUE(WaitFor([&] { return look->ActiveWindow() == wb; }));
	// The desktop acts only on windows it has read.
	desktop::WindowRecord record;
	ASSERT_TRUE(WaitFor([&] { return desk->GetWindow(int32(wa), &record); }));
	desk->BringWindowToFront(int32(wa));
	EXPECT_TRUE(WaitFor([&] { return look->ActiveWindow() == wa; }));
	std::vector<xcb_window_t> stack = look->Stacking();
	// The stack runs from bottom to top, so a larger index is nearer the front. A manager may put
	// a client's window inside a frame, so the window's top-level ancestor is looked up instead.
	auto at = [&](xcb_window_t w) {
		return std::find(stack.begin(), stack.end(), look->TopLevel(w)) - stack.begin();
	};
	EXPECT_GT(at(wa), at(wb));
	// Gone windows and strangers are ignored without a word.
	b->Command("destroy " + Hex(wb));
	desk->BringWindowToFront(int32(wb));
	desk->BringWindowToFront(0x7ffffff);
	desk->BringTeamToFront(123456789);
	// Nothing should change here, so there is no condition to wait for. The sync gives the ignored
	// requests time to have an effect before the active window is checked.
	ASSERT_TRUE(desk->Sync());
	EXPECT_EQ(look->ActiveWindow(), wa);
}

TEST_P(RosterTest, BringTeamToFrontRaisesAllItsWindowsInOrder)
{
	auto a = Client();
	auto b = Client();
	xcb_window_t a1 = a->Window("a1");
	xcb_window_t a2 = a->Window("a2");
	xcb_window_t b1 = b->Window("b1");
	ASSERT_TRUE(WaitFor([&] { return look->ActiveWindow() == b1; }));
	// The desktop must have read both of a's windows before it is asked.
	ASSERT_TRUE(WaitFor([&] { return desk->WindowTokens(a->Proc().Pid()).size() == 2; }));
	desk->BringTeamToFront(a->Proc().Pid());
	// The stack is read afresh on each call, since the lambda runs inside a wait while the manager
	// is still moving windows.
	auto rank = [&](xcb_window_t w) {
		std::vector<xcb_window_t> stack = look->Stacking();
		return std::find(stack.begin(), stack.end(), look->TopLevel(w)) - stack.begin();
	};
	// The order from the back must be b1, a1, a2: the whole team passes the other client's window,
	// keeps its own order, and its top window becomes the active one.
	EXPECT_TRUE(WaitFor([&] {
		return rank(a1) > rank(b1) && rank(a2) > rank(a1) && look->ActiveWindow() == a2;
	})) << rank(a1) << " " << rank(a2) << " " << rank(b1);
}

// Writes a solid PNG icon and a desktop entry for class "Tintin".
void WriteDesktopEntry(const std::string& home, uint32_t argb)
{
	std::string command = "mkdir -p '" + home + "/applications'";
	ASSERT_EQ(system(command.c_str()), 0);
	// The picture is larger than the 32 pixels asked for later, and of one colour, so scaling it
	// down leaves a value that can be compared exactly.
	cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 48, 48);
	cairo_t* cr = cairo_create(s);
	// Cairo takes each channel as a fraction: 0xff2080c0 gives 32/255, 128/255 and 192/255. The
	// alpha byte is not used, so the picture is opaque.
	cairo_set_source_rgb(cr, ((argb >> 16) & 0xff) / 255.0, ((argb >> 8) & 0xff) / 255.0,
		(argb & 0xff) / 255.0);
	cairo_paint(cr);
	cairo_destroy(cr);
	cairo_surface_write_to_png(s, (home + "/tintin.png").c_str());
	cairo_surface_destroy(s);
	// The stream is a temporary, so the file is written and closed at the end of the statement.
	// Icon is an absolute path, which needs no icon theme, and StartupWMClass is what ties the
	// entry to a window of class "Tintin".
	std::ofstream(home + "/applications/tintin-reader.desktop")
		<< "[Desktop Entry]\nType=Application\nName=Tintin\nExec=true\nIcon=" << home
		<< "/tintin.png\nStartupWMClass=Tintin\n";
}

TEST_P(RosterTest, IconsFromDesktopEntriesThenWindowIconsThenGeneric)
{
	// GLib reads XDG_DATA_HOME once a process: one folder for every case here.
	static struct Folder {
		// Being static, the folder lasts through the runs under both managers and is removed when
		// the program exits.
		std::string path;
		~Folder()
		{
			if (!path.empty())
				(void)!system(("rm -rf '" + path + "'").c_str());
		}
	} folder;
	// Only the first run creates the folder; the second finds the path set and writes the same
	// files again.
	if (folder.path.empty()) {
		char pattern[] = "/tmp/corvane-data-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		folder.path = pattern;
	}
	const std::string& home = folder.path;
	WriteDesktopEntry(home, 0xff2080c0);
	setenv("XDG_DATA_HOME", home.c_str(), 1);
	// This points at a folder that does not exist, so entries installed on the test machine cannot
	// supply an icon.
	setenv("XDG_DATA_DIRS", (home + "/none").c_str(), 1);
	// The fixture's desktop was opened before the two variables were set, so it is closed and a
	// new one opened in the changed environment.
	desk.reset();
	OpenDesktop();

	// A centre of 0 means that the client gives no usable icon. The first case also sets a green
	// window icon, to show that the desktop entry wins over it. The third claims 2 x 2 pixels and
	// brings only one.
	struct Case {
		const char* what;
		std::vector<std::string> commands;
		uint32 centre;   // the icon's middle pixel
	} cases[] = {
		{"desktop entry by class", {"class %w tintin Tintin", "icon %w 16 16 ff00ff00"},
			0xff2080c0},
		{"window icon", {"icon %w 64 64 ffc04010"}, 0xffc04010},
		{"window icon whose pixels are missing",
			{"cardinals %w _NET_WM_ICON 2 2 4294967295"}, 0},
		{"nothing", {}, 0},
	};
	desktop::Icon generic = freedesktop::GenericIcon(32);
	for (const Case& c : cases) {
		auto client = Client();
		xcb_window_t w = client->Prepared(c.what, c.commands);
		ASSERT_NE(w, 0u) << c.what;
		pid_t pid = client->Proc().Pid();
		ASSERT_TRUE(WaitForTeam(pid)) << c.what;
		desktop::AppRecord app;
		ASSERT_TRUE(desk->GetApp(pid, &app));
		desktop::Icon icon;
		ASSERT_TRUE(desk->AppIcon(app.ref, &icon)) << c.what;
		ASSERT_EQ(icon.width, 32);
		ASSERT_EQ(icon.height, 32);
		ASSERT_EQ(icon.pixels.size(), 32u * 32u);
		// Some managers give iconless windows an icon of their own.
		std::vector<uint32_t> given = look->Cardinals(w, "_NET_WM_ICON");
		// The property counts as an icon only if it has two sides above zero and all the pixels
		// they promise. The 2 x 2 case with one pixel has 3 values where 2 + 4 = 6 are needed, so
		// it does not count.
		bool managerIcon = given.size() >= 2 && given[0] > 0 && given[1] > 0
			&& given.size() >= 2 + size_t(given[0]) * given[1];
		// With no icon from the client the expected picture depends on the manager: if it set an
		// icon on the window, the desktop should show that one, otherwise the generic one.
		if (c.centre != 0)
			EXPECT_EQ(icon.pixels[16 * 32 + 16], c.centre) << c.what << " " << app.signature;
		else if (managerIcon)
			EXPECT_NE(icon.pixels, generic.pixels) << c.what;
		else
			EXPECT_EQ(icon.pixels, generic.pixels) << c.what;
		client->Quit();
	}
}

TEST_P(RosterTest, HostilePropertiesGetSoundFallbacks)
{
	// Where the last function returns true whatever the record, the case asks only that the window
	// is still read, belongs to the right team and has an icon. In the first title the byte ff
	// becomes one U+FFFD and the pair c0 af two; its literal is split before "B" and "C" because
	// those letters would otherwise be read as part of the hex escapes.
	struct Case {
		const char* what;
		std::vector<std::string> args;       // for the client
		std::vector<std::string> commands;   // before the window is mapped
		std::function<bool(const desktop::WindowRecord&)> record;
	} cases[] = {
		{"invalid UTF-8 title", {}, {"raw %w _NET_WM_NAME UTF8_STRING 8 41ff42c0af43"},
			[](const auto& r) { return r.title == "A\xef\xbf\xbd" "B\xef\xbf\xbd\xef\xbf\xbd" "C"; }},
		{"title of megabytes", {}, {"big %w _NET_WM_NAME UTF8_STRING 8 4000000 41"},
			[](const auto& r) {
				// The four million bytes are all 0x41, 'A'. The title must be cut to the limit,
				// yet still be a real piece of the original, with nothing but 'A' in it.
				return r.title.size() <= desktop::kMaxTitleBytes && r.title.size() > 100
					&& r.title.find_first_not_of('A') == std::string::npos;
			}},
		{"WM_NAME of the wrong format", {}, {"raw %w _NET_WM_NAME CARDINAL 32 41414141",
			"raw %w WM_NAME STRING 16 41004100"},
			[](const auto& r) { return r.title.empty(); }},
		{"state of the wrong type", {}, {"raw %w _NET_WM_STATE CARDINAL 32 ffffffff"},
			[](const auto& r) { return !r.minimised; }},
		{"icon whose size overflows", {}, {"raw %w _NET_WM_ICON CARDINAL 32 0000010000000100ff"},
			[](const auto& r) { return true; }},
		{"icon of a gigantic claimed size", {}, {"cardinals %w _NET_WM_ICON 4294967295 4294967295 1"},
			[](const auto& r) { return true; }},
		{"class without terminators", {}, {"raw %w WM_CLASS STRING 8 6e6f6e756c6c"},
			[](const auto& r) { return true; }},
		{"leader that is no window", {}, {"windowprop %w WM_CLIENT_LEADER 7fffffff"},
			[](const auto& r) { return true; }},
		{"pid of a process that is gone", {"--pid", "999999"}, {},
			[](const auto& r) { return true; }},
		{"pid of another process", {"--pid", "1"}, {}, [](const auto& r) { return true; }},
		{"pid of the dock itself", {"--pid", std::to_string(getpid())}, {},
			[](const auto& r) { return true; }},
		{"no pid", {"--no-pid"}, {}, [](const auto& r) { return true; }},
	};
	for (const Case& c : cases) {
		// A fresh client for each case, as the arguments that change its claimed pid are given
		// when it starts.
		auto client = Client(c.args);
		xcb_window_t w = client->Prepared(c.what, c.commands);
		ASSERT_NE(w, 0u) << c.what;
		// The server knows the real process, whatever the client claims.
		pid_t pid = client->Proc().Pid();
		ASSERT_TRUE(WaitForTeam(pid)) << c.what;
		desktop::WindowRecord record;
		EXPECT_TRUE(WaitForRecord(w, &record, c.record)) << c.what << ": '" << record.title << "'";
		desktop::AppRecord app;
		ASSERT_TRUE(desk->GetApp(pid, &app)) << c.what;
		desktop::Icon icon;
		// Whatever the icon property held, there must be an icon of the full 32 x 32 pixels.
		EXPECT_TRUE(desk->AppIcon(app.ref, &icon)) << c.what;
		EXPECT_EQ(icon.pixels.size(), 32u * 32u) << c.what;
		client->Quit();
		// The team has to be gone before the next case starts, so that no case leaves anything
		// behind for the following one.
		EXPECT_TRUE(WaitFor([&] { return !HasTeam(pid); })) << c.what;
	}
	EXPECT_FALSE(lost);
}

TEST_P(RosterTest, WindowsThatVanishWhileBeingReadAreDropped)
{
	auto client = Client();
	pid_t pid = client->Proc().Pid();
	// This window keeps the team alive throughout, so the passing windows must cause neither a
	// second launch notice nor a quit.
	xcb_window_t keep = client->Window("keep");
	ASSERT_TRUE(WaitForTeam(pid));
	// Map and destroy at once, many times: some go between the client list
	// and the desktop's reads.
	ASSERT_EQ(client->Command("flash 200 gone at once"), "ok");
	// The check is for the end state, exactly one token, because how many of the 200 windows the
	// desktop catches on the way varies from run to run.
	EXPECT_TRUE(WaitFor([&] {
		desk->Sync();
		return desk->WindowTokens(pid) == std::vector<int32>{int32(keep)};
	}));
	EXPECT_EQ(roster.Count('L', pid), 1);
	EXPECT_EQ(roster.Count('Q', pid), 0);
}

TEST_P(RosterTest, AWindowManagerRestartingIsNoQuit)
{
	auto a = Client();
	auto b = Client();
	a->Window("a");
	xcb_window_t wb = b->Window("b");
	ASSERT_TRUE(WaitForTeam(a->Proc().Pid()) && WaitForTeam(b->Proc().Pid()));
	// The list is kept with its order, so the comparisons below also catch a team that was dropped
	// and added again at the end.
	std::vector<team_id> before = desk->Teams();

	// openbox restarting in place: a new manager on the same windows.
	if (GetParam() == "openbox") {
		// The ids come back the same: the restart shows as the check
		// property set anew.
		xcb_connection_t* c = look->Connection();
		// Event masks belong to a connection, so this affects only the test's own. The sync that
		// follows puts the mask in force before the restart, or the change of the property could
		// be missed.
		uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
		xcb_change_window_attributes(c, look->Root(), XCB_CW_EVENT_MASK, &mask);
		look->Sync();
		auto restart = Process::Start({"openbox", "--restart"}, {"DISPLAY=" + server->Name()});
		ASSERT_TRUE(restart);
		// This process only asks the running manager to restart and then exits, so its end does
		// not mean that the restart is done. The wait below settles that.
		EXPECT_EQ(restart->Wait(), 0);
		xcb_atom_t checkAtom = look->Atom("_NET_SUPPORTING_WM_CHECK");
		bool setAgain = false;
		ASSERT_TRUE(WaitFor([&] {
			// Each round empties the event queue and remembers whether the check property was set.
			// The top bit of the type only marks events sent by a client, so it is masked off. The
			// events are allocated by xcb and have to be freed here.
			while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
				auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
				if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && p->atom == checkAtom
					&& p->state == XCB_PROPERTY_NEW_VALUE)
					setAgain = true;
				free(e);
			}
			std::vector<uint32_t> list = look->Cardinals(look->Root(), "_NET_CLIENT_LIST");
			// Both are needed: the property set anew proves that the restart happened, and the
			// window listed once proves that the new manager has taken it over.
			return setAgain && std::count(list.begin(), list.end(), wb) == 1;
		}));
		ASSERT_TRUE(desk->Sync());
		EXPECT_EQ(desk->Teams(), before);
		EXPECT_EQ(roster.Count('Q'), 0);
	}

	// Replaced by the other manager, then by the first again.
	std::string other = GetParam() == "openbox" ? "xfwm4" : "openbox";
	// The last argument asks the new manager to take over from the running one, which then exits
	// by itself; the wait on `wm` below relies on that.
	auto replacement = StartWindowManager(other, server->Name(), true);
	ASSERT_TRUE(replacement);
	EXPECT_TRUE(WaitFor([&] {
		std::vector<uint32_t> list = look->Cardinals(look->Root(), "_NET_CLIENT_LIST");
		return std::count(list.begin(), list.end(), wb) == 1;
	}));
	wm->Wait();
	ASSERT_TRUE(desk->Sync());
	// Each manager start also shows the harness's probe window, a team of
	// the test itself: only the clients' teams count here.
	team_id ta = a->Proc().Pid(), tb = b->Proc().Pid();
	auto teamsOfClients = [&] {
		std::vector<team_id> teams = desk->Teams();
		teams.erase(std::remove(teams.begin(), teams.end(), getpid()), teams.end());
		return teams;
	};
	EXPECT_EQ(teamsOfClients(), before);
	EXPECT_EQ(roster.Count('Q', ta) + roster.Count('Q', tb), 0);
	// Two in total, one launch for each client since the start: a manager taking over must not
	// announce the teams a second time.
	EXPECT_EQ(roster.Count('L', ta) + roster.Count('L', tb), 2);

	// Killed outright: the list stays, the teams stay.
	replacement->Signal(SIGKILL);
	replacement->Wait();
	// The test goes on only once the manager is seen to be gone; until then the check that the
	// teams stay would prove nothing.
	ASSERT_TRUE(WaitFor([&] { return !look->WindowManagerRunning(); }));
	ASSERT_TRUE(desk->Sync());
	EXPECT_EQ(teamsOfClients(), before);
	// The new manager takes the place of the dead one in the fixture's member, and the rest of the
	// test runs under it.
	wm = StartWindowManager(GetParam(), server->Name());
	ASSERT_TRUE(wm);
	ASSERT_TRUE(desk->Sync());
	EXPECT_EQ(teamsOfClients(), before);
	EXPECT_EQ(roster.Count('Q', ta) + roster.Count('Q', tb), 0);

	// The picture still follows real changes.
	b->Quit();
	// Keeping teams through all the changes of manager would also succeed if the desktop had
	// stopped listening, so one real quit and one real launch must still come through.
	EXPECT_TRUE(WaitFor([&] { return roster.Count('Q', b->Proc().Pid()) == 1; }));
	auto c = Client();
	c->Window("c");
	EXPECT_TRUE(WaitFor([&] { return roster.Count('L', c->Proc().Pid()) == 1; }));
}

// The restart test swaps the manager for the other of these two, so a third name here would need a
// choice there as well.
INSTANTIATE_TEST_SUITE_P(WindowManagers, RosterTest, ::testing::Values("openbox", "xfwm4"));

// --- the default desktop, in a process of its own ---

class ProbeTest : public ::testing::Test {
protected:
	std::unique_ptr<Process> Probe(const std::string& display)
	{
		// The probe runs as a separate process because the default desktop may end its program
		// when the display goes away, which would take the test program with it.
		return Process::Start({X11_PROBE}, {"DISPLAY=" + display});
	}
};

TEST_F(ProbeTest, NoDisplayIsAClearMessageAndStatusOne)
{
	// An empty DISPLAY and one with no server behind it fail in different ways, and each must have
	// its own message. Status 1 is what the probe's main returns when it gets no desktop.
	for (std::string display : {"", ":9999"}) {
		auto probe = Probe(display);
		ASSERT_TRUE(probe);
		int status = probe->Wait();
		ASSERT_TRUE(WIFEXITED(status)) << display;
		EXPECT_EQ(WEXITSTATUS(status), 1) << display;
		EXPECT_NE(probe->Errors().find(display.empty() ? "DISPLAY is not set"
			: "cannot open the X display :9999"), std::string::npos) << probe->Errors();
	}
}

TEST_F(ProbeTest, LosingTheDisplayEndsTheProgramPromptly)
{
	auto server = XServer::Start();
	ASSERT_TRUE(server);
	auto probe = Probe(server->Name());
	std::string line;
	// The first line proves that the probe is connected. Killing the server earlier would test a
	// failed start instead of a lost display.
	ASSERT_TRUE(probe->ReadLine(&line));
	ASSERT_EQ(line, "ready 0");
	auto before = std::chrono::steady_clock::now();
	server->Kill();
	// The wait has a limit and gives -1 if the probe is still running when it runs out.
	int status = probe->Wait(deadline::Scaled(5000));
	auto took = std::chrono::steady_clock::now() - before;
	ASSERT_NE(status, -1) << "still running after the display went away";
	ASSERT_TRUE(WIFEXITED(status));
	// The probe returns 0 when its input ends or says "quit", so any other status shows that the
	// loss of the display ended it.
	EXPECT_NE(WEXITSTATUS(status), 0);
	EXPECT_NE(probe->Errors().find("lost the connection to the X display " + server->Name()),
		std::string::npos) << probe->Errors();
	// The time taken goes into the test report; the limit on the wait above is the only check on
	// it.
	RecordProperty("seconds to exit",
		std::to_string(std::chrono::duration<double>(took).count()));
}

TEST_F(ProbeTest, NoWindowManagerIsSaidOnceAndTheRosterFillsWhenOneStarts)
{
	auto server = XServer::Start();
	ASSERT_TRUE(server);
	// The window is there before any manager, and the probe must still answer "ready 0": without a
	// manager there is no client list to read teams from.
	auto early = TestClient::Start(server->Name());
	early->Window("before any manager");
	auto probe = Probe(server->Name());
	std::string line;
	ASSERT_TRUE(probe->ReadLine(&line));
	EXPECT_EQ(line, "ready 0");
	ASSERT_TRUE(WaitFor([&] { return probe->Errors().find("no EWMH window manager") != std::string::npos; }));
	// The lines that start with `prefix`, skipping the harness's own probe
	// window that each manager start brings.
	auto readUntil = [&](const std::string& prefix) {
		// The matching line is left in `line`, where the caller can look at the rest of it. False
		// means that the output ended or a read failed.
		while (probe->ReadLine(&line))
			if (line.rfind(prefix, 0) == 0)
				return true;
		return false;
	};
	auto wm = StartWindowManager("openbox", server->Name());
	ASSERT_TRUE(wm);
	EXPECT_TRUE(readUntil("launched " + std::to_string(early->Proc().Pid())
		+ " application/x-vnd.x11-test-client"));
	// Losing the manager again says nothing more.
	wm->Signal(SIGTERM);
	wm->Wait();
	wm = StartWindowManager("openbox", server->Name());
	ASSERT_TRUE(wm);
	// The early client's team, once the probe has also seen the harness's
	// own window come and go.
	EXPECT_TRUE(WaitFor([&] {
		// Each round asks again and reads up to the answer, passing over any roster notices in
		// between. The count is 2 while the harness's own window is still known, and 1 once it has
		// gone.
		probe->WriteLine("teams");
		return readUntil("teams ") && line == "teams 1";
	})) << line;
	std::string errors = probe->Errors();
	// The first and last places where the text occurs are the same, so it was printed once. It is
	// known to be there at all from the wait near the start.
	EXPECT_EQ(errors.find("no EWMH"), errors.rfind("no EWMH")) << errors;
	probe->WriteLine("quit");
	EXPECT_EQ(probe->Wait(), 0);
}

TEST_F(ProbeTest, AManagerKilledOutrightIsNoticedThoughItsCheckPropertyStays)
{
	auto server = XServer::Start();
	ASSERT_TRUE(server);
	auto wm = StartWindowManager("openbox", server->Name());
	ASSERT_TRUE(wm);
	auto probe = Probe(server->Name());
	std::string line;
	ASSERT_TRUE(probe->ReadLine(&line));
	ASSERT_EQ(line, "ready 0");
	// With a manager running from the start there must be no complaint yet, or the wait for the
	// message below would pass at once.
	EXPECT_EQ(probe->Errors().find("no EWMH"), std::string::npos) << probe->Errors();
	// Killed, the manager cannot take its property off the root: only its
	// check window's end tells.
	Display look(server->Name());
	wm->Signal(SIGKILL);
	wm->Wait();
	ASSERT_TRUE(WaitFor([&] { return !look.WindowManagerRunning(); }));
	// The test has a point only if the property is still on the root after the kill, so this is
	// checked first.
	ASSERT_FALSE(look.Cardinals(look.Root(), "_NET_SUPPORTING_WM_CHECK").empty())
		<< "the manager took its property away: nothing stale to test";
	// The message must come although the property still names a check window: the desktop has to
	// notice that the window itself has gone.
	EXPECT_TRUE(WaitFor([&] {
		return probe->Errors().find("no EWMH window manager") != std::string::npos;
	})) << probe->Errors();
	probe->WriteLine("quit");
	EXPECT_EQ(probe->Wait(), 0);
}

}  // namespace
}  // namespace xtest
