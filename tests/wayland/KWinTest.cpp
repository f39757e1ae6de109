// KWin headless: what it offers a client and whom it trusts with the window
// list, the harness's screenshots, and what the dock does there.
#include "KWin.h"
#include "Shapes.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

namespace wltest {
namespace {

// The probe's globals, by name, with their versions.
std::map<std::string, unsigned> Globals(KWin* kwin, const std::string& probe,
	const std::vector<std::string>& env = {})
{
	std::map<std::string, unsigned> globals;
	std::unique_ptr<xtest::Process> p = kwin->Run({probe}, env);
	EXPECT_TRUE(p);
	if (!p)
		return globals;
	int status = p->Wait(Scaled(10000));
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << p->Errors();
	std::istringstream lines(p->Output());
	std::string name;
	unsigned version = 0;
	bool ended = false;
	while (lines >> name) {
		if (name == "end") {
			ended = true;
			break;
		}
		lines >> version;
		globals[name] = std::max(globals[name], version);
	}
	EXPECT_TRUE(ended) << p->Output();
	return globals;
}

// The widths the dock gave each of its layer surfaces (by object id), in
// order, from its WAYLAND_DEBUG lines. The dock commits a new size only once
// KWin's frame callback for the one before has come, so each is a frame KWin
// took.
std::map<unsigned, std::vector<int>> WidthsAsked(const std::string& log)
{
	std::map<unsigned, std::vector<int>> widths;
	const std::string request = "-> zwlr_layer_surface_v1@";
	for (size_t at = log.find(request); at != std::string::npos; at = log.find(request, at + 1)) {
		unsigned id = 0;
		int width = 0, height = 0;
		if (sscanf(log.c_str() + at + request.size(), "%u.set_size(%d, %d)", &id, &width, &height)
			== 3)
			widths[id].push_back(width);
	}
	return widths;
}

// How many widths strictly between `from` and `to` the surface that went from
// one to the other was given on the way; -1 when none did.
int WidthsBetween(const std::map<unsigned, std::vector<int>>& asked, int from, int to)
{
	for (const auto& [id, widths] : asked) {
		auto start = std::find(widths.begin(), widths.end(), from);
		auto end = start == widths.end() ? start : std::find(start, widths.end(), to);
		if (end == widths.end())
			continue;
		std::set<int> seen;
		for (auto w = start; w != end; ++w)
			if (*w > std::min(from, to) && *w < std::max(from, to))
				seen.insert(*w);
		return int(seen.size());
	}
	return -1;
}

struct TrustCase {
	const char* name;
	bool permissionChecks;
	// The Exec line of the probe's desktop entry: "" none, "ABSOLUTE" the
	// staged probe's path, anything else as it is.
	const char* exec;
	bool granted;
};

const TrustCase kTrustCases[] = {
	{"NoChecks", false, "", true},
	{"NoEntry", true, "", false},
	{"EntryWithTheAbsolutePath", true, "ABSOLUTE", true},
	// KWin resolves a bare name against its own working directory, never
	// PATH: such an entry grants nothing, even with the program on PATH.
	{"EntryWithABareName", true, "wayland-test-probe", false},
};

class KWinTrustTest : public ::testing::TestWithParam<TrustCase> {};

TEST_P(KWinTrustTest, TheWindowListGoesToClientsWhoseEntryNamesIt)
{
	const TrustCase& c = GetParam();
	std::string error;
	std::unique_ptr<KWin> kwin = KWin::Prepare(&error);
	ASSERT_TRUE(kwin) << error;
	std::string probe = kwin->Stage(WAYLAND_TEST_PROBE);
	std::string exec = c.exec;
	if (exec == "ABSOLUTE")
		exec = probe;
	// Where an installed application's entry is found: the user's own data
	// directory, before KWin starts (it reads the entries once, on demand).
	if (!exec.empty()) {
		ASSERT_TRUE(kwin->WriteHomeFile(".local/share/applications/corvane-test-probe.desktop",
			"[Desktop Entry]\nType=Application\nName=Probe\nExec=" + exec
				+ "\nX-KDE-Wayland-Interfaces=org_kde_plasma_window_management\n"));
	}
	KWin::Options options;
	options.permissionChecks = c.permissionChecks;
	ASSERT_TRUE(kwin->Launch(options, &error)) << error;
	std::string dir = probe.substr(0, probe.rfind('/'));
	std::map<std::string, unsigned> globals =
		Globals(kwin.get(), probe, {"PATH=" + dir + ":/usr/bin:/bin"});
	// The layer shell goes to every client, at the version the dock binds.
	EXPECT_GE(globals["zwlr_layer_shell_v1"], 3u);
	EXPECT_EQ(globals.count("zwlr_foreign_toplevel_manager_v1"), 0u);
	if (c.granted) {
		EXPECT_EQ(globals["org_kde_plasma_window_management"], 16u);
	} else {
		EXPECT_EQ(globals.count("org_kde_plasma_window_management"), 0u);
	}
}

INSTANTIATE_TEST_SUITE_P(Entries, KWinTrustTest, ::testing::ValuesIn(kTrustCases),
	[](const ::testing::TestParamInfo<TrustCase>& info) { return std::string(info.param.name); });

class KWinSessionTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		std::string error;
		kwin = KWin::Start(&error);
		// KWin not starting is a failure, never a skip: CI must not pass silently.
		ASSERT_TRUE(kwin) << error;
	}
	std::unique_ptr<KWin> kwin;
};

TEST_F(KWinSessionTest, TheScreenshotIsTheWholeOutput)
{
	Image image;
	std::string why;
	ASSERT_TRUE(kwin->Screenshot(kwin->Stage(WAYLAND_TEST_KWIN_SHOT), &image, &why)) << why;
	EXPECT_EQ(image.width, 1280);
	EXPECT_EQ(image.height, 800);
}

// The dock as installed for one user: its desktop entry, naming the staged
// program by its path, in ~/.local/share/applications; or none.
class KWinTrustedDockTest : public ::testing::Test {
protected:
	void Start(bool entry)
	{
		std::string error;
		kwin = KWin::Prepare(&error);
		ASSERT_TRUE(kwin) << error;
		std::string build = CORVANE_DOCK;
		dock = kwin->Stage(build);
		kwin->Stage(build.substr(0, build.rfind('/')) + "/images");
		pointerTool = kwin->Stage(WAYLAND_TEST_KWIN_POINTER);
		if (entry) {
			ASSERT_TRUE(kwin->WriteHomeFile(".local/share/applications/corvane-dock.desktop",
				"[Desktop Entry]\nType=Application\nName=Corvane Dock\nExec=" + dock
					+ "\nX-KDE-Wayland-Interfaces=org_kde_plasma_window_management\n"));
			// The tests' pointer is trusted the same way.
			ASSERT_TRUE(kwin->WriteHomeFile(".local/share/applications/corvane-test-pointer.desktop",
				"[Desktop Entry]\nType=Application\nName=Pointer\nExec=" + pointerTool
					+ "\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n"));
		}
		KWin::Options options;
		options.permissionChecks = true;
		ASSERT_TRUE(kwin->Launch(options, &error)) << error;
	}
	// The bar's box once three looks in a row agree on a width of at least `atLeast`.
	Box Settled(int atLeast, xtest::Process* dockProcess)
	{
		Box box;
		int same = 0;
		Wait([&] {
			Image image;
			Box b = kwin->Screenshot(Shot(), &image) ? BarIn(image) : Box();
			same = b.width >= atLeast && b.width == box.width ? same + 1 : 0;
			box = b;
			return same >= 2 || !dockProcess->Running();
		}, 20000);
		return box;
	}
	Box Popup()
	{
		Image image;
		return kwin->Screenshot(Shot(), &image) ? PopupIn(image) : Box();
	}
	Box Bar()
	{
		Image image;
		return kwin->Screenshot(Shot(), &image) ? BarIn(image) : Box();
	}
	// The dock, trusted, once its bar is on the screen.
	xtest::Process* StartDock(std::vector<std::string> env = {})
	{
		// What the dock keeps for its whole run, checked at its exit as on sway.
		std::string leaks = kwin->Stage(WAYLAND_SOURCE_DIR "/../dock/lsan-process.supp");
		env.push_back("LSAN_OPTIONS=suppressions=" + leaks);
		docks.push_back(kwin->Run({dock}, env));
		xtest::Process* p = docks.back().get();
		EXPECT_TRUE(Wait([&] { return Bar().Found() || !p->Running(); }, 20000));
		EXPECT_TRUE(p->Running()) << p->Errors();
		return p;
	}
	xtest::Process* StartClient(const std::string& appId, const std::vector<std::string>& titles)
	{
		// Staged once: a copy over a running client's executable fails.
		if (client.empty())
			client = kwin->Stage(WAYLAND_TEST_CLIENT);
		clients.push_back(kwin->RunClient(client, appId, titles));
		return clients.back().get();
	}
	void StartPointer()
	{
		pointer = kwin->Run({pointerTool});
		ASSERT_TRUE(pointer);
		ASSERT_TRUE(SawLine(pointer.get(), "ready")) << pointer->Errors();
	}
	std::string Shot()
	{
		if (shot.empty())
			shot = kwin->Stage(WAYLAND_TEST_KWIN_SHOT);
		return shot;
	}
	bool MoveTo(int x, int y)
	{
		pointer->WriteLine("move " + std::to_string(x) + " " + std::to_string(y));
		return SawLine(pointer.get(), "ok");
	}
	// Returns once the dock has handled everything sent to it before and its
	// desktop has caught up with KWin (the control port's sync).
	bool SyncDock()
	{
#ifdef CORVANE_DOCK_CTL
		if (ctl.empty())
			ctl = kwin->Stage(CORVANE_DOCK_CTL);
		std::unique_ptr<xtest::Process> tool = kwin->Run({ctl, "sync"});
		int status = tool ? tool->Wait(Scaled(20000)) : -1;
		EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
			<< status << (tool ? tool->Errors() : std::string());
		return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
#else
		ADD_FAILURE() << "corvane-dock-ctl is not built: no sync with the dock";
		return false;
#endif
	}
	bool Click()
	{
		pointer->WriteLine("press 272");
		pointer->WriteLine("release 272");
		return SawLine(pointer.get(), "ok") && SawLine(pointer.get(), "ok");
	}

	std::unique_ptr<KWin> kwin;
	std::string dock, pointerTool, shot, ctl, client;
	std::unique_ptr<xtest::Process> pointer;
	std::vector<std::unique_ptr<xtest::Process>> docks, clients;
};

TEST_F(KWinTrustedDockTest, WithoutItsEntryTheDockSaysWhatKWinNeeds)
{
	Start(false);
	std::unique_ptr<xtest::Process> p = kwin->Run({dock});
	ASSERT_TRUE(p);
	int status = p->Wait(Scaled(20000));
	ASSERT_TRUE(WIFEXITED(status)) << status;
	EXPECT_EQ(WEXITSTATUS(status), 1);
	std::string errors = p->Errors();
	EXPECT_NE(errors.find("org_kde_plasma_window_management"), std::string::npos) << errors;
	// The path KWin would have to find in an entry's Exec.
	EXPECT_NE(errors.find("Exec=" + dock + ";"), std::string::npos) << errors;
	EXPECT_NE(errors.find("install the dock's desktop entry"), std::string::npos) << errors;
	EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

// One icon per application, and an application is a process: a second
// window of a process adds none, a second process of one app id adds one.
TEST_F(KWinTrustedDockTest, WithItsEntryTheDockShowsAnIconPerProcess)
{
	Start(true);
	std::unique_ptr<xtest::Process> p = kwin->Run({dock});
	ASSERT_TRUE(p);
	std::string client = kwin->Stage(WAYLAND_TEST_CLIENT);
	std::vector<std::unique_ptr<xtest::Process>> clients;
	clients.push_back(kwin->Run({client, "org.example.one", "first", "second"}));
	int one = Settled(kIconWidth, p.get()).width;
	ASSERT_GE(one, kIconWidth) << p->Errors();
	clients.push_back(kwin->Run({client, "org.example.other", "other"}));
	int two = Settled(one + 1, p.get()).width;
	EXPECT_EQ(two - one, kIconWidth) << p->Errors();
	clients.push_back(kwin->Run({client, "org.example.one", "again"}));
	int three = Settled(two + 1, p.get()).width;
	EXPECT_EQ(three - two, kIconWidth) << p->Errors();
	EXPECT_TRUE(p->Running()) << p->Errors();
}

// KWin keeps a minimised state (sway does not): a row of the popup brings
// such a window back.
TEST_F(KWinTrustedDockTest, HoverListsTheWindowsAndARowBringsBackAMinimisedOne)
{
	Start(true);
	pointer = kwin->Run({pointerTool});
	ASSERT_TRUE(pointer);
	ASSERT_TRUE(SawLine(pointer.get(), "ready")) << pointer->Errors();
	std::unique_ptr<xtest::Process> client =
		kwin->Run({kwin->Stage(WAYLAND_TEST_CLIENT), "org.example.one", "first", "second"});
	ASSERT_TRUE(SawLine(client.get(), "mapped 1")) << client->Errors();
	client->WriteLine("minimise 0");
	ASSERT_TRUE(SawLine(client.get(), "done"));
	std::unique_ptr<xtest::Process> p = kwin->Run({dock});
	Box bar = Settled(kIconWidth, p.get());
	ASSERT_TRUE(bar.Found()) << p->Errors();
	ASSERT_TRUE(MoveTo(bar.x + 1 + 5 + 20, bar.y + 1 + 5 + 20));
	Box popup;
	ASSERT_TRUE(Wait([&] { return (popup = Popup()).Found() && popup.height == 2 * 20 + 1 + 2; }))
		<< popup.height << p->Errors();
	// Up from the icon into the first row, the minimised window's (the rows
	// go in the order the windows appeared), in small steps.
	int x = popup.x + 1 + std::min(popup.width / 2, 12);
	int target = popup.y + 1 + 10;
	for (int y = bar.y + 6; y >= target; y -= 4)
		ASSERT_TRUE(MoveTo(x, y));
	ASSERT_TRUE(MoveTo(x, target));
	ASSERT_TRUE(Click());
	EXPECT_TRUE(SawLine(client.get(), "activated 0")) << p->Errors();
	EXPECT_TRUE(p->Running()) << p->Errors();
}

// The bar widens by an icon as an application starts and narrows back as
// it quits.
TEST_F(KWinTrustedDockTest, LaunchAndQuitWidenAndNarrowTheBar)
{
	Start(true);
	xtest::Process* p = StartDock();
	int empty = Settled(1, p).width;
	ASSERT_GT(empty, 0) << p->Errors();
	StartClient("org.example.one", {"first"});
	int one = Settled(empty + 1, p).width;
	ASSERT_GT(one, empty) << p->Errors();
	xtest::Process* two = StartClient("org.example.two", {"second"});
	EXPECT_EQ(Settled(one + 1, p).width - one, kIconWidth) << p->Errors();
	two->WriteLine("quit");
	EXPECT_TRUE(Wait([&] { return Bar().width == one; }, 20000)) << Bar().width << p->Errors();
	EXPECT_TRUE(p->Running()) << p->Errors();
}

// Launch and quit glide: KWin takes frames of widths between the two at rest
// (ScreenShot2 is far too slow to see them, so the dock's own requests say
// which sizes it committed).
TEST_F(KWinTrustedDockTest, LaunchAndQuitShowSeveralWidthsOnTheWay)
{
	Start(true);
	xtest::Process* p = StartDock({"WAYLAND_DEBUG=client"});
	StartClient("org.example.one", {"first"});
	int one = Settled(kIconWidth, p).width;
	ASSERT_GE(one, kIconWidth) << p->Errors();
	xtest::Process* two = StartClient("org.example.two", {"second"});
	int launched = Settled(one + 1, p).width;
	ASSERT_EQ(launched - one, kIconWidth);
	EXPECT_GE(WidthsBetween(WidthsAsked(p->Errors()), one, launched), 2)
		<< "the launch is not animated";
	two->WriteLine("quit");
	ASSERT_TRUE(Wait([&] { return Bar().width == one; }, 20000)) << Bar().width;
	ASSERT_TRUE(SyncDock());
	std::map<unsigned, std::vector<int>> asked = WidthsAsked(p->Errors());
	// The quit's glide comes after the launch's last frame.
	for (auto& [id, widths] : asked) {
		auto last = std::find(widths.rbegin(), widths.rend(), launched);
		widths.erase(widths.begin(), last == widths.rend() ? widths.end() : last.base() - 1);
	}
	EXPECT_GE(WidthsBetween(asked, launched, one), 2) << "the quit is not animated";
	EXPECT_TRUE(p->Running()) << p->Errors();
}

// The bar stays below the active fullscreen window, and shows again once it
// is gone.
TEST_F(KWinTrustedDockTest, TheBarGoesBelowTheActiveFullscreenWindow)
{
	Start(true);
	xtest::Process* p = StartDock();
	xtest::Process* full = StartClient("org.example.full", {"wide"});
	ASSERT_TRUE(Settled(kIconWidth, p).Found()) << p->Errors();
	full->WriteLine("fullscreen 0");
	ASSERT_TRUE(SawLine(full, "done"));
	EXPECT_TRUE(Wait([&] { return !Bar().Found(); }, 20000)) << "the bar shows over it";
	full->WriteLine("quit");
	EXPECT_TRUE(Wait([&] { return Bar().Found(); }, 20000)) << p->Errors();
}

TEST_F(KWinTrustedDockTest, OneDockPerDisplay)
{
	Start(true);
	xtest::Process* first = StartDock();
	std::unique_ptr<xtest::Process> second = kwin->Run({dock});
	int status = second->Wait(Scaled(10000));
	ASSERT_TRUE(WIFEXITED(status)) << status;
	EXPECT_EQ(WEXITSTATUS(status), 1);
	EXPECT_NE(second->Errors().find("already running on display " + kwin->DisplayName()),
		std::string::npos) << second->Errors();
	EXPECT_TRUE(first->Running()) << first->Errors();
}

// How the dock ends: asked to (SIGTERM, status 0, its bar gone), or left
// without its compositor (status 1, one line saying so).
TEST_F(KWinTrustedDockTest, TheDockEndsCleanly)
{
	struct Case {
		const char* what;
		bool killCompositor;
		int status;
		const char* message;
	} cases[] = {
		{"SIGTERM", false, 0, ""},
		{"the compositor gone", true, 1, "lost the connection to the Wayland display"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		Start(true);
		xtest::Process* p = StartDock();
		if (c.killCompositor)
			kwin->Kill();
		else
			p->Signal(SIGTERM);
		int status = p->Wait(Scaled(10000));
		ASSERT_NE(status, -1) << "the dock still runs";
		ASSERT_TRUE(WIFEXITED(status)) << status << p->Errors();
		EXPECT_EQ(WEXITSTATUS(status), c.status) << p->Errors();
		std::string errors = p->Errors();
		if (*c.message != '\0')
			EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
		else
			EXPECT_TRUE(Wait([&] { return !Bar().Found(); }));
		docks.clear();
		kwin.reset();
		shot.clear();
		ctl.clear();
		client.clear();
	}
}

// A click on an icon brings the application's windows, the one activated
// last on top; the bar then slides away, and the bottom row near the centre
// brings it back while a row far from it does not.
TEST_F(KWinTrustedDockTest, AClickOnAnIconBringsTheApplicationAndTheBottomRowTheBar)
{
	Start(true);
	StartPointer();
	xtest::Process* p = StartDock();
	xtest::Process* one = StartClient("org.example.one", {"a1", "a2"});
	xtest::Process* other = StartClient("org.example.other", {"b"});
	ASSERT_TRUE(SawLine(one, "deactivated 1")) << one->Errors();
	Box bar = Settled(2 * kIconWidth, p);
	ASSERT_TRUE(bar.Found()) << p->Errors();
	// The first icon is the first application launched.
	ASSERT_TRUE(MoveTo(bar.x + 1 + 5 + 20, bar.y + 1 + 5 + 20));
	ASSERT_TRUE(Wait([&] { return Popup().Found(); }));
	ASSERT_TRUE(Click());
	EXPECT_TRUE(SawLine(one, "activated 1")) << p->Errors();
	EXPECT_TRUE(SawLine(other, "deactivated 0"));
	ASSERT_TRUE(Wait([&] { return !Bar().Found(); }, 20000)) << "the bar did not slide away";

	KWin::Options options;
	const int centre = (options.width - 1) / 2, bottom = options.height - 1;
	ASSERT_TRUE(MoveTo(100, bottom - 100));
	ASSERT_TRUE(MoveTo(100, bottom));
	// Once the dock has handled the movement, a slide would have run.
	ASSERT_TRUE(SyncDock()) << p->Errors();
	EXPECT_FALSE(Bar().Found()) << "the bottom row far from the centre brought the bar";
	ASSERT_TRUE(MoveTo(centre, bottom - 100));
	ASSERT_TRUE(MoveTo(centre + 20, bottom));
	EXPECT_TRUE(Wait([&] { return Bar().Found(); }, 20000)) << p->Errors();
}

}  // namespace
}  // namespace wltest
