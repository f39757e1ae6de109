// The real dock against clients that set malformed or hostile properties,
// flood changes or map and destroy windows at full speed. Each case runs one
// scripted client; afterwards the dock must still be running and still
// answer: a normal client started next gets its icon, read from outside in
// the bar's width. The dock then quits cleanly, with no sanitizer report.
#include "DockWatch.h"

#include <cstdio>
#include <ostream>

namespace hostile {
namespace {

std::unique_ptr<xtest::Process> StartHostile(DockSession& session, const std::string& scenario,
	bool beManager = false)
{
	std::vector<std::string> argv{HOSTILE_CLIENT, scenario};
	if (beManager)
		argv.push_back("--be-manager");
	std::unique_ptr<xtest::Process> client =
		xtest::Process::Start(argv, {"DISPLAY=" + session.Name()});
	std::string line;
	if (!client || !client->ReadLine(&line) || line.rfind("ready", 0) != 0) {
		ADD_FAILURE() << scenario << " did not start: " << (client ? client->Errors() : "");
		return nullptr;
	}
	return client;
}

// Reads "progress N" lines until N reaches `count`.
bool WaitProgress(xtest::Process& client, long count)
{
	std::string line;
	while (client.ReadLine(&line)) {
		long n = 0;
		if (sscanf(line.c_str(), "progress %ld", &n) == 1 && n >= count)
			return true;
	}
	return false;
}

long Stop(xtest::Process& client)
{
	client.WriteLine("stop");
	std::string line;
	long n = -1;
	while (client.ReadLine(&line))
		if (sscanf(line.c_str(), "stopped %ld", &n) == 1)
			break;
	return n;
}

struct OneShot {
	const char* scenario;
	int icons;   // what the hostile client's window shows
	// openbox and xfwm4 both fall to an icon whose 32-bit pixel count wraps:
	// for that one the client and the test publish the client list themselves.
	bool noManager = false;
};

void PrintTo(const OneShot& c, std::ostream* out) { *out << c.scenario; }

class HostileProperty : public testing::TestWithParam<OneShot> {};

TEST_P(HostileProperty, DockSurvivesAndStillAddsIcons)
{
	const OneShot& c = GetParam();
	DockSession session;
	ASSERT_TRUE(session.Start(c.noManager ? "" : "openbox"));
	std::unique_ptr<xtest::Process> client = StartHostile(session, c.scenario, c.noManager);
	ASSERT_TRUE(client);
	EXPECT_TRUE(session.WaitForIcons(c.icons)) << "icons shown: " << session.Icons();
	ASSERT_TRUE(session.Dock().Running()) << session.Dock().Errors();
	std::unique_ptr<xtest::TestClient> normal = session.LaunchNormal(c.icons + 1);
	session.ExpectCleanQuit();
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileProperty,
	testing::Values(OneShot{"icon-overflow", 1, true}, OneShot{"icon-short", 1},
		OneShot{"icon-zero", 1}, OneShot{"icon-huge", 1}, OneShot{"icon-wrong-format", 1},
		OneShot{"title-megabyte", 1}, OneShot{"title-invalid-utf8", 1},
		OneShot{"title-controls-bidi", 1}, OneShot{"class-missing", 1},
		OneShot{"class-unterminated", 1}, OneShot{"class-half", 1}, OneShot{"wrong-types", 1},
		OneShot{"pid-other", 1}, OneShot{"pid-gone", 1}, OneShot{"root-lists", 1}),
	[](const testing::TestParamInfo<OneShot>& info) {
		std::string name = info.param.scenario;
		for (char& ch : name)
			if (ch == '-')
				ch = '_';
		return name;
	});

// A title and an icon change every millisecond: the dock keeps reacting to
// launches, and its CPU is what the figures show.
TEST(HostileFlood, TitleAndIconFloodStillLetsLaunchesThrough)
{
	DockSession session;
	ASSERT_TRUE(session.Start());
	std::unique_ptr<xtest::Process> flood = StartHostile(session, "flood");
	ASSERT_TRUE(flood);
	ASSERT_TRUE(session.WaitForIcons(1)) << "icons shown: " << session.Icons();
	auto started = std::chrono::steady_clock::now();
	double cpuBefore = CpuSeconds(session.Dock().Pid());
	std::vector<std::unique_ptr<xtest::TestClient>> normals;
	for (int i = 0; i < 3; i++) {
		double reaction = -1;
		normals.push_back(session.LaunchNormal(2 + i, &reaction));
		printf("flood: launch %d, first change of the bar after %.1f ms\n", i + 1, reaction);
	}
	ASSERT_TRUE(WaitProgress(*flood, 2000)) << "the flood stalled";
	double cpu = CpuSeconds(session.Dock().Pid()) - cpuBefore;
	double seconds = Milliseconds(started) / 1000;
	long changes = Stop(*flood);
	printf("flood: %ld title+icon changes in all, %.1f%% of a core for the dock over %.1f s\n",
		changes, 100 * cpu / seconds, seconds);
	EXPECT_GT(changes, 0);
	session.ExpectCleanQuit();
}

struct Storm {
	const char* scenario;
	int iconsAfter;   // the storm client's icons once it stopped
};

void PrintTo(const Storm& c, std::ostream* out) { *out << c.scenario; }

class HostileStorm : public testing::TestWithParam<Storm> {};

TEST_P(HostileStorm, DockSurvivesAndSettles)
{
	const Storm& c = GetParam();
	DockSession session;
	ASSERT_TRUE(session.Start());
	std::unique_ptr<xtest::Process> storm = StartHostile(session, c.scenario);
	ASSERT_TRUE(storm);
	auto started = std::chrono::steady_clock::now();
	double cpuBefore = CpuSeconds(session.Dock().Pid());
	ASSERT_TRUE(WaitProgress(*storm, 5000)) << "the storm stalled";
	ASSERT_TRUE(session.Dock().Running()) << session.Dock().Errors();
	double cpu = CpuSeconds(session.Dock().Pid()) - cpuBefore;
	double seconds = Milliseconds(started) / 1000;
	long changes = Stop(*storm);
	printf("%s: %ld changes in %.1f s, dock at %.1f%% of a core\n", c.scenario, changes, seconds,
		100 * cpu / seconds);
	ASSERT_GT(changes, 0);
	EXPECT_TRUE(session.WaitForIcons(c.iconsAfter)) << "icons shown: " << session.Icons();
	std::unique_ptr<xtest::TestClient> normal = session.LaunchNormal(c.iconsAfter + 1);
	session.ExpectCleanQuit();
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileStorm,
	testing::Values(Storm{"map-storm", 1}, Storm{"destroy-race", 0}),
	[](const testing::TestParamInfo<Storm>& info) {
		return info.param.scenario[0] == 'm' ? std::string("map_storm")
			: std::string("destroy_race");
	});

// The storm's changes reported so far, at least `last`.
long Progress(xtest::Process& storm, long last)
{
	storm.Output();
	std::string line;
	long n = 0;
	while (storm.ReadLine(&line, 0))
		if (sscanf(line.c_str(), "progress %ld", &n) == 1)
			last = n;
	return last;
}

struct LaunchStorm {
	const char* scenario;
	long warmUp;     // changes before the launch
	long allowed;    // changes the launch's icon may take, in a plain build
};

void PrintTo(const LaunchStorm& c, std::ostream* out) { *out << c.scenario; }

class StormDuringLaunch : public testing::TestWithParam<LaunchStorm> {};

// An application started while another client rewrites the root's lists
// gets its icon before the storm has gone on for long, counted in the
// storm's own changes.
TEST_P(StormDuringLaunch, LaunchGetsItsIcon)
{
	const LaunchStorm& c = GetParam();
	DockSession session;
	ASSERT_TRUE(session.Start());
	std::unique_ptr<xtest::Process> storm = StartHostile(session, c.scenario);
	ASSERT_TRUE(storm);
	ASSERT_TRUE(WaitProgress(*storm, c.warmUp)) << "the storm stalled";
	ASSERT_TRUE(session.WaitForIcons(1)) << "icons shown: " << session.Icons();
	std::vector<std::unique_ptr<xtest::TestClient>> normals;
	long now = c.warmUp;
	for (int i = 0; i < 2; i++) {
		normals.push_back(xtest::TestClient::Start(session.Name()));
		ASSERT_TRUE(normals.back());
		normals.back()->Window("normal");
		long at = now = Progress(*storm, now);
		long limit = at + deadline::Scaled(c.allowed);
		bool shown = xtest::WaitFor([&] {
			now = Progress(*storm, now);
			return session.Icons() == 2 + i || now >= limit || !storm->Running();
		});
		EXPECT_TRUE(shown && session.Icons() == 2 + i)
			<< "icons shown: " << session.Icons() << " after " << now - at << " changes";
		printf("%s: launch %d shown after %ld changes of the storm\n", c.scenario, i + 1, now - at);
	}
	// Its CPU under the storm is a figure of bench/storm.
	ASSERT_TRUE(session.Dock().Running()) << session.Dock().Errors();
	EXPECT_GT(Stop(*storm), c.warmUp);
	session.ExpectCleanQuit();
}

// list-storm: ten lists a second, 30 of them three seconds, where the
// dock used to take tens; active-storm: a change a millisecond, counted
// in thousands.
INSTANTIATE_TEST_SUITE_P(Cases, StormDuringLaunch,
	testing::Values(LaunchStorm{"list-storm", 20, 30}, LaunchStorm{"active-storm", 2000, 5000}),
	[](const testing::TestParamInfo<LaunchStorm>& info) {
		return info.param.scenario[0] == 'l' ? std::string("list_storm")
			: std::string("active_storm");
	});

}  // namespace
}  // namespace hostile
