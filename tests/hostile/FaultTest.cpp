// The real dock while its surroundings fail: the window manager killed,
// restarted, replaced or absent; the X server killed; the primary monitor
// changed through RandR. Each round must leave the dock running with the
// right icon row. HOSTILE_ROUNDS repeats the churn (bench/ runs 20).
#include "DockWatch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

namespace hostile {
namespace {

int Rounds()
{
	const char* rounds = getenv("HOSTILE_ROUNDS");
	int n = rounds != nullptr ? atoi(rounds) : 1;
	return n > 0 ? n : 1;
}

struct Churn {
	const char* name;
	const char* first;   // the manager at start
	const char* next;    // the one that replaces it; "": `first` again after a gap
	int signal;          // how the first one goes; 0: replaced by the next
};

void PrintTo(const Churn& c, std::ostream* out) { *out << c.name; }

class ManagerChurn : public testing::TestWithParam<Churn> {};

TEST_P(ManagerChurn, IconRowSurvives)
{
	const Churn& c = GetParam();
	DockSession session;
	ASSERT_TRUE(session.Start(c.first));
	std::vector<std::unique_ptr<xtest::TestClient>> clients;
	for (int i = 0; i < 2; i++)
		clients.push_back(session.LaunchNormal(i + 1));
	int icons = 2;
	std::string current = c.first;
	for (int round = 0; round < Rounds(); round++) {
		// A replacement alternates between the two managers round by round.
		std::string next = c.next[0] == '\0' ? current : current == c.first ? c.next : c.first;
		std::unique_ptr<xtest::Process>& manager = session.Manager();
		if (c.signal != 0) {
			manager->Signal(c.signal);
			ASSERT_NE(manager->Wait(), -1) << current << " did not go";
			manager.reset();
			// None at all for a moment: the dock keeps the row it knows.
			ASSERT_TRUE(session.Dock().Running()) << session.Dock().Errors();
			EXPECT_TRUE(session.WaitForIcons(icons)) << "without a manager: " << session.Icons();
		}
		auto started = std::chrono::steady_clock::now();
		std::unique_ptr<xtest::Process> replacement =
			xtest::StartWindowManager(next, session.Name(), c.signal == 0);
		ASSERT_TRUE(replacement) << next << " did not start";
		if (manager)
			manager->Wait();   // the replaced one leaves by itself
		manager = std::move(replacement);
		current = next;
		bool right = session.WaitForIcons(icons);
		double settled = Milliseconds(started);
		EXPECT_TRUE(right) << "after " << next << " came: " << session.Icons();
		// And it still follows launches under the new manager.
		clients.push_back(session.LaunchNormal(++icons));
		printf("%s round %d: row right %.0f ms after %s started (its start included), %d icons\n",
			c.name, round + 1, settled, next.c_str(), icons);
		ASSERT_TRUE(session.Dock().Running()) << session.Dock().Errors();
	}
	session.ExpectCleanQuit();
}

INSTANTIATE_TEST_SUITE_P(Cases, ManagerChurn,
	testing::Values(Churn{"openbox_killed", "openbox", "", SIGKILL},
		Churn{"openbox_restarted", "openbox", "", SIGTERM},
		Churn{"openbox_replaced_by_xfwm4", "openbox", "xfwm4", 0},
		Churn{"xfwm4_replaced_by_openbox", "xfwm4", "openbox", 0}),
	[](const testing::TestParamInfo<Churn>& info) { return std::string(info.param.name); });

TEST(NoManager, RowFillsWhenOneStarts)
{
	DockSession session;
	ASSERT_TRUE(session.Start(""));
	std::unique_ptr<xtest::TestClient> early = xtest::TestClient::Start(session.Name());
	ASSERT_TRUE(early);
	early->Window("before any manager");
	EXPECT_TRUE(session.WaitForIcons(0));
	session.Manager() = xtest::StartWindowManager("openbox", session.Name());
	ASSERT_TRUE(session.Manager());
	EXPECT_TRUE(session.WaitForIcons(1)) << "icons shown: " << session.Icons();
	std::unique_ptr<xtest::TestClient> late = session.LaunchNormal(2);
	session.ExpectCleanQuit();
}

TEST(DisplayFault, ServerKilledEndsTheDockPromptly)
{
	DockSession session;
	ASSERT_TRUE(session.Start());
	std::unique_ptr<xtest::TestClient> client = session.LaunchNormal(1);
	auto killed = std::chrono::steady_clock::now();
	session.Server().Kill();
	int status = session.Dock().Wait(deadline::Scaled(10000));
	double took = Milliseconds(killed);
	ASSERT_NE(status, -1) << "the dock still runs without its display";
	printf("display killed: the dock exited %.0f ms after the kill (the server's own end included)\n",
		took);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "status " << status;
	EXPECT_NE(session.Dock().Errors().find("lost the connection to the X display"),
		std::string::npos)
		<< session.Dock().Errors();
	EXPECT_FALSE(HasSanitizerReport(session.Dock().Errors())) << session.Dock().Errors();
}

// Xvfb has one output; what RandR lets us change on it is its primary flag,
// which the dock's choice of main screen follows.
TEST(DisplayFault, PrimaryMonitorChangesKeepTheBarOnScreen)
{
	DockSession session;
	ASSERT_TRUE(session.Start());
	std::unique_ptr<xtest::TestClient> client = session.LaunchNormal(1);
	for (int round = 0; round < 2 * Rounds(); round++) {
		std::unique_ptr<xtest::Process> xrandr = xtest::Process::Start(
			{"xrandr", "--output", "screen", round % 2 == 0 ? "--primary" : "--noprimary"},
			{"DISPLAY=" + session.Name()});
		ASSERT_TRUE(xrandr);
		ASSERT_EQ(xrandr->Wait(), 0) << xrandr->Errors();
		session.Look().Sync();
		ASSERT_TRUE(session.Dock().Running()) << session.Dock().Errors();
		xtest::Display::Rect bar;
		ASSERT_TRUE(session.Look().Geometry(session.Bar(), &bar));
		EXPECT_GE(bar.x, 0);
		EXPECT_GE(bar.y, 0);
		EXPECT_LE(bar.x + bar.width, 1024);
	}
	std::unique_ptr<xtest::TestClient> later = session.LaunchNormal(2);
	session.ExpectCleanQuit();
}

// Out of descriptors with many applications: every process the dock
// watches holds one, and GLib's first look at desktop entries needs some. The
// dock must live, show every icon and say what the limit costs. The fault
// was a race with GLib's worker thread, so a run repeats it (HOSTILE_ROUNDS,
// else five times).
bool DescriptorRound(int limit, int applications, int round)
{
	DockSession session;
	if (!session.StartDisplay("openbox"))
		return false;
	// Most are there when the dock starts, so that its first pass takes a
	// descriptor for each before the first icon is looked up; the rest
	// come while it runs.
	std::vector<std::unique_ptr<xtest::TestClient>> clients;
	for (int i = 0; i < applications; i++) {
		if (i == applications - 3 && !session.StartDock(limit))
			return false;
		clients.push_back(xtest::TestClient::Start(session.Name()));
		if (!clients.back()) {
			ADD_FAILURE() << "the test client did not start";
			return false;
		}
		clients.back()->Window("normal " + std::to_string(i));
	}
	xtest::WaitFor([&] {
		return session.Icons() == applications || !session.Dock().Running();
	});
	if (!session.Dock().Running()) {
		ADD_FAILURE() << "round " << round << ": the dock died: " << session.Dock().Errors();
		return false;
	}
	bool icons = session.Icons() == applications;
	EXPECT_TRUE(icons) << "round " << round << ", icons shown: " << session.Icons();
	std::string limitSaid = "(limit " + std::to_string(limit) + ")";
	bool told = session.Dock().Errors().find(limitSaid) != std::string::npos;
	EXPECT_TRUE(told) << "the limit was not said: " << session.Dock().Errors();
	EXPECT_FALSE(HasSanitizerReport(session.Dock().Errors())) << session.Dock().Errors();
	// Out of descriptors it still ends when asked: the quit signals' own
	// descriptor is made before the desktop takes the rest, and where there
	// is no reader for them they are given back their default.
	session.Dock().Signal(SIGTERM);
	bool ended = session.Dock().Wait() != -1;
	EXPECT_TRUE(ended) << "round " << round << ": SIGTERM did not end the dock";
	if (!ended) {
		session.Dock().Signal(SIGKILL);
		session.Dock().Wait();
	}
	return icons && told && ended;
}

// Out of descriptors with many applications: each one the dock watches
// holds one, and the icon lookups find none free. GLib, whose first look at
// desktop entries made a wake-up pipe, aborted the dock then, in a race
// with its worker thread; so a run repeats it (HOSTILE_ROUNDS, else five
// times). The dock must live, show every icon (the generic one where none
// could be looked up) and say the limit.
TEST(DescriptorLimit, ManyApplicationsUnderALowLimit)
{
#ifdef SANITIZER_NEEDS_DESCRIPTORS
	GTEST_SKIP() << "UBSan's vptr check needs a pipe of its own and fails every object "
					"once the process is out of descriptors; the plain build runs this";
#endif
	const int kLimit = 32, kApplications = 25;
	int rounds = getenv("HOSTILE_ROUNDS") != nullptr ? Rounds() : 5;
	int passed = 0;
	for (int round = 1; round <= rounds; round++)
		passed += DescriptorRound(kLimit, kApplications, round);
	printf("descriptor limit %d, %d applications: %d of %d runs right\n", kLimit, kApplications,
		passed, rounds);
}

// Standard error a pipe that nobody reads (a session that kept the pipe and
// stopped reading): once it is full, the dock must go on showing launches,
// each of which is a diagnostic line, not wait on the next line. Read at
// last, the pipe gives every line of every launch.
TEST(StandardError, APipeNobodyReadsNeverStopsTheDock)
{
	char directory[] = "/tmp/corvane-stderr-XXXXXX";
	ASSERT_NE(nullptr, mkdtemp(directory));
	std::string fifo = std::string(directory) + "/errors";
	ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
	// Held open for reading, never read until the end.
	int held = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
	ASSERT_GE(held, 0);
	DockSession session;
	ASSERT_TRUE(session.StartDisplay("openbox"));
	ASSERT_TRUE(session.StartDock(0, fifo));
	// Its first look at the display taken, so that every launch below is
	// one it tells of, not one it finds running at its start.
	ASSERT_FALSE(xtest::DockCtlPath().empty());
	auto sync = xtest::Process::Start({xtest::DockCtlPath(), "sync"},
		{"DISPLAY=" + session.Name()});
	ASSERT_TRUE(sync);
	ASSERT_EQ(0, sync->Wait()) << sync->Errors();
	// Filled to the brim by us, so that the dock's next line finds no room.
	const std::string filler(4096, '.');
	size_t filled = 0;
	ssize_t n;
	while ((n = write(held, filler.data(), filler.size())) > 0)
		filled += size_t(n);
	ASSERT_EQ(EAGAIN, errno);
	const int kLaunches = 8;
	std::vector<std::unique_ptr<xtest::TestClient>> clients;
	for (int i = 1; i <= kLaunches; i++) {
		clients.push_back(session.LaunchNormal(i));
		ASSERT_TRUE(clients.back()) << "launch " << i;
		ASSERT_TRUE(session.WaitForIcons(i)) << "launch " << i << " never shown";
	}
	std::string errors;
	auto launchLines = [&] {
		char chunk[4096];
		while ((n = read(held, chunk, sizeof(chunk))) > 0)
			errors.append(chunk, size_t(n));
		int lines = 0;
		for (size_t at = errors.find("APP lUANCHED"); at != std::string::npos;
			 at = errors.find("APP lUANCHED", at + 1))
			lines++;
		return lines;
	};
	EXPECT_TRUE(xtest::WaitFor([&] { return launchLines() == kLaunches; }))
		<< launchLines() << " launch lines for " << kLaunches << " launches: "
		<< errors.substr(std::min(errors.size(), filled));
	EXPECT_GE(errors.size(), filled);
	session.ExpectCleanQuit();
	close(held);
	unlink(fifo.c_str());
	rmdir(directory);
}

}  // namespace
}  // namespace hostile
