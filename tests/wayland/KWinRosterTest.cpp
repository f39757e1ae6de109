// The Wayland desktop on a headless KWin, read through KDE Plasma's window
// list: teams by process, launches and quits, minimised and fullscreen
// windows, and bringing a minimised window back.
#include "KWin.h"

#include "Decode.h"
#include "Desktop.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace wltest {
namespace {

struct Window {
	int32 token = 0;
	bool minimised = false;
	int kind = 0;
	std::string title;
};
struct Team {
	long id = 0;
	std::string signature;
	uint32 flags = 0;
	std::vector<Window> windows;
};

// KWin grants its window list by the client's executable, which it cannot
// read for a process of root's: the desktop runs in the roster tool, as the
// session's user, and the test reads what it prints.
class KWinRosterTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		std::string error;
		KWin::Options options;
		// X clients for the tests that name "Xwayland".
		options.xwayland = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())
							   .find("Xwayland") != std::string::npos;
		kwin = KWin::Start(&error, options);
		// KWin not starting is a failure, never a skip: CI must not pass silently.
		ASSERT_TRUE(kwin) << error;
		client = kwin->Stage(WAYLAND_TEST_CLIENT);
		rosterTool = kwin->Stage(WAYLAND_TEST_ROSTER);
		StartTool();
	}

	// A new desktop in the tool, which reads the windows there are as its
	// start-up picture.
	void StartTool()
	{
		events.clear();
		tool = kwin->Run({rosterTool});
		ASSERT_TRUE(tool);
		std::string line;
		ASSERT_TRUE(tool->ReadLine(&line, Scaled(10000)) && line == "ready")
			<< line << tool->Errors();
	}

	void TearDown() override
	{
		tool.reset();
		clients.clear();
		kwin.reset();
	}

	// A test client with `appId` and one toplevel per title, once all are mapped.
	xtest::Process* StartClient(const std::string& appId, const std::vector<std::string>& titles)
	{
		clients.push_back(kwin->RunClient(client, appId, titles));
		return clients.back().get();
	}

	// The roster as the tool reads it now; the notices it printed meanwhile
	// go to `events`.
	std::vector<Team> List()
	{
		std::vector<Team> teams;
		tool->WriteLine("list");
		std::string line;
		while (tool->ReadLine(&line, Scaled(10000)) && line != "end") {
			std::istringstream in(line);
			std::string what;
			in >> what;
			if (what == "team") {
				teams.emplace_back();
				in >> teams.back().id >> teams.back().signature >> teams.back().flags;
			} else if (what == "window" && !teams.empty()) {
				Window w;
				in >> w.token >> w.minimised >> w.kind;
				std::getline(in >> std::ws, w.title);
				teams.back().windows.push_back(w);
			} else {
				events.push_back(line);
			}
		}
		return teams;
	}

	std::vector<Team> TeamsOf(const std::string& signature)
	{
		std::vector<Team> found;
		for (const Team& t : List())
			if (t.signature == signature)
				found.push_back(t);
		return found;
	}

	// Notices of `what` ("launched", "quit") for `signature` so far.
	int Count(const std::string& what, const std::string& signature)
	{
		List();
		int n = 0;
		for (const std::string& e : events) {
			std::istringstream in(e);
			std::string kind, team, sig;
			in >> kind >> team >> sig;
			n += kind == what && sig == signature;
		}
		return n;
	}

	// The one window of `signature`'s one team.
	bool OnlyWindow(const std::string& signature, Window* window)
	{
		std::vector<Team> teams = TeamsOf(signature);
		if (teams.size() != 1 || teams[0].windows.size() != 1)
			return false;
		*window = teams[0].windows[0];
		return true;
	}

	std::unique_ptr<KWin> kwin;
	std::string client, rosterTool;
	std::unique_ptr<xtest::Process> tool;
	std::vector<std::unique_ptr<xtest::Process>> clients;
	std::vector<std::string> events;
};

const char* kTwo = "application/x-vnd.org.example.two";

TEST_F(KWinRosterTest, ATeamIsAProcessNotAnAppId)
{
	StartClient("org.example.two", {"first", "second"});
	std::vector<Team> teams;
	ASSERT_TRUE(Wait([&] {
		teams = TeamsOf(kTwo);
		return teams.size() == 1 && teams[0].windows.size() == 2;
	})) << "two windows of one process are one team";
	EXPECT_EQ(teams[0].windows[0].title, "first");
	EXPECT_EQ(teams[0].windows[1].title, "second");
	StartClient("org.example.two", {"third"});
	ASSERT_TRUE(Wait([&] { return TeamsOf(kTwo).size() == 2; }))
		<< "two processes of one app id are two teams";
	EXPECT_TRUE(Wait([&] { return Count("launched", kTwo) == 2; }));
}

TEST_F(KWinRosterTest, LaunchAndQuitAreTold)
{
	const std::string signature = "application/x-vnd.org.example.brief";
	xtest::Process* p = StartClient("org.example.brief", {"brief"});
	ASSERT_TRUE(Wait([&] { return Count("launched", signature) == 1; }));
	p->WriteLine("open another");
	ASSERT_TRUE(Wait([&] {
		std::vector<Team> teams = TeamsOf(signature);
		return teams.size() == 1 && teams[0].windows.size() == 2;
	}));
	p->WriteLine("quit");
	ASSERT_TRUE(Wait([&] { return Count("quit", signature) == 1; }));
	EXPECT_TRUE(TeamsOf(signature).empty());
	// The second window was no launch of its own, its going no second quit.
	EXPECT_EQ(Count("launched", signature), 1);
	EXPECT_EQ(Count("quit", signature), 1);
}

// The team is the process: once it dies the team quits, even while a child
// that kept the connection keeps its window mapped.
TEST_F(KWinRosterTest, AProcessThatDiesWithWindowsMappedQuitsAtOnce)
{
	const std::string signature = "application/x-vnd.org.example.orphan";
	xtest::Process* p = StartClient("org.example.orphan", {"left behind"});
	ASSERT_TRUE(Wait([&] { return Count("launched", signature) == 1; }));
	p->WriteLine("orphan");
	std::string line;
	// Past what it printed before (its windows' activations).
	while (p->ReadLine(&line, Scaled(10000)) && line.rfind("orphan ", 0) != 0)
		;
	ASSERT_EQ(line.rfind("orphan ", 0), 0u) << line << p->Errors();
	pid_t child = pid_t(std::stol(line.substr(7)));
	ASSERT_TRUE(Wait([&] { return Count("quit", signature) == 1; })) << "the team outlived its process";
	EXPECT_TRUE(TeamsOf(signature).empty());
	// The window was still there: the child holds the connection.
	EXPECT_EQ(kill(child, 0), 0);
	kill(child, SIGTERM);
}

TEST_F(KWinRosterTest, AMinimisedWindowComesBackToTheFront)
{
	const std::string signature = "application/x-vnd.org.example.min";
	xtest::Process* p = StartClient("org.example.min", {"small"});
	Window record;
	ASSERT_TRUE(Wait([&] { return OnlyWindow(signature, &record); }));
	EXPECT_EQ(record.title, "small");
	EXPECT_FALSE(record.minimised);
	p->WriteLine("minimise 0");
	ASSERT_TRUE(Wait([&] { return OnlyWindow(signature, &record) && record.minimised; }));
	tool->WriteLine("front " + std::to_string(record.token));
	EXPECT_TRUE(Wait([&] { return OnlyWindow(signature, &record) && !record.minimised; }));
	EXPECT_TRUE(SawLine(p, "activated 0"));
}

TEST_F(KWinRosterTest, AFullscreenWindowIsOfThatKind)
{
	const std::string signature = "application/x-vnd.org.example.full";
	xtest::Process* p = StartClient("org.example.full", {"wide"});
	Window record;
	ASSERT_TRUE(Wait([&] { return OnlyWindow(signature, &record); }));
	EXPECT_EQ(record.kind, int(desktop::WindowKind::kNormal));
	p->WriteLine("fullscreen 0");
	EXPECT_TRUE(Wait([&] {
		return OnlyWindow(signature, &record)
			&& record.kind == int(desktop::WindowKind::kFullScreen);
	}));
}

// X clients through Xwayland are in the same list, with the process their
// _NET_WM_PID claims: two xterms are two teams of one app id.
TEST_F(KWinRosterTest, XwaylandClientsAreTeamsByProcessToo)
{
	ASSERT_FALSE(kwin->XDisplay().empty());
	for (const char* title : {"one", "two"})
		clients.push_back(kwin->Run({"xterm", "-T", title, "-e", "cat"}));
	std::vector<Team> teams;
	ASSERT_TRUE(Wait([&] {
		teams.clear();
		for (const Team& t : List())
			if (!t.windows.empty() && (t.windows[0].title == "one" || t.windows[0].title == "two"))
				teams.push_back(t);
		return teams.size() == 2;
	}, 20000)) << clients[0]->Errors() << kwin->Errors();
	EXPECT_EQ(teams[0].signature, teams[1].signature);
	EXPECT_NE(teams[0].id, teams[1].id);
}

// An X client's own icon (_NET_WM_ICON) has no theme name: KWin sends it as
// an image through get_icon, and the team's icon is that image.
TEST_F(KWinRosterTest, AnXwaylandClientsIconIsTheImageKWinSends)
{
	ASSERT_FALSE(kwin->XDisplay().empty());
	clients.push_back(kwin->Run({kwin->Stage(xtest::TestClientPath())}));
	xtest::Process* x = clients.back().get();
	std::string line;
	x->WriteLine("create iconic");
	ASSERT_TRUE(x->ReadLine(&line, Scaled(10000)) && line.rfind("ok ", 0) == 0)
		<< line << x->Errors();
	std::string window = line.substr(3);
	// Opaque green, ARGB, before the window maps, so KWin has it from the start.
	for (const std::string& command : {"icon " + window + " 16 16 ff00ff00", "map " + window}) {
		x->WriteLine(command);
		ASSERT_TRUE(x->ReadLine(&line, Scaled(10000)) && line == "ok") << command << ": " << line;
	}
	team_id team = -1;
	ASSERT_TRUE(Wait([&] {
		for (const Team& t : List())
			for (const Window& w : t.windows)
				team = w.title == "iconic" ? t.id : team;
		return team >= 0;
	}, 20000)) << x->Errors() << kwin->Errors();
	tool->WriteLine("icon " + std::to_string(team));
	ASSERT_TRUE(tool->ReadLine(&line, Scaled(10000)));
	while (line.rfind("icon", 0) != 0 && tool->ReadLine(&line, Scaled(10000))) {
	}
	EXPECT_EQ(line, "icon 32 32 ff00ff00");
}

// /proc/PID/stat's start time, and the clock it counts in, in ticks.
uint64_t StartTicks(pid_t pid)
{
	std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
	std::string line;
	std::getline(in, line);
	return wayland::StatStartTime(line.c_str(), line.size());
}
uint64_t NowTicks()
{
	double seconds = 0;
	std::ifstream("/proc/uptime") >> seconds;
	return uint64_t(seconds * double(sysconf(_SC_CLK_TCK)));
}

TEST_F(KWinRosterTest, AtStartTheTeamsAreInTheOrderTheirProcessesStarted)
{
	// The process started first shows its window last.
	xtest::Process* early = StartClient("org.example.early", {});
	ASSERT_NE(StartTicks(early->Pid()), 0u);
	// Start times are in ticks: the next process starts a tick later.
	ASSERT_TRUE(Wait([&] { return NowTicks() > StartTicks(early->Pid()) + 1; }));
	StartClient("org.example.late", {"late"});
	early->WriteLine("open early");
	ASSERT_TRUE(SawLine(early, "mapped 0"));
	StartTool();
	std::vector<std::string> order;
	for (const Team& t : List())
		order.push_back(t.signature);
	EXPECT_EQ(order, (std::vector<std::string>{"application/x-vnd.org.example.early",
						 "application/x-vnd.org.example.late"}));
}

}  // namespace
}  // namespace wltest
