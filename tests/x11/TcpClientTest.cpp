// Clients the server cannot place in a process: connected over TCP, they get
// no process id from XRes, so all the desktop has is what they claim. Their
// claims count only as far as they can be checked, and the ids their teams
// get are handed out again once they quit.
#include "DesktopFixture.h"

#include <unistd.h>

#include <algorithm>

namespace xtest {
namespace {

class TcpClientTest : public DesktopTest {
protected:
	TcpClientTest() { tcp = true; }

	std::unique_ptr<TestClient> TcpClient(const std::vector<std::string>& args = {})
	{
		return TestClient::Start(server->TcpName(), args);
	}
	// The team a window belongs to, once the desktop has read it.
	team_id TeamOf(xcb_window_t window)
	{
		desktop::WindowRecord record;
		if (!WaitFor([&] { return desk->GetWindow(int32(window), &record); }))
			return -1;
		return record.team;
	}
	uint32 IconCentre(team_id team)
	{
		desktop::AppRecord app;
		desktop::Icon icon;
		if (!desk->GetApp(team, &app) || !desk->AppIcon(app.ref, &icon) || icon.width != 32)
			return 0;
		return icon.pixels[16 * 32 + 16];
	}
};

TEST_P(TcpClientTest, AnIdHandedOutAgainGetsTheNewApplicationsIcon)
{
	// Without a process the team is its window's; the server gives the next
	// client the same ids once the first has gone.
	auto first = TcpClient({"--no-pid"});
	xcb_window_t w1 = first->Prepared("first", {"icon %w 16 16 ffff0000"});
	ASSERT_NE(w1, 0u);
	team_id team = TeamOf(w1);
	ASSERT_GT(team, 0);
	EXPECT_EQ(IconCentre(team), 0xffff0000u);
	first->Quit();
	ASSERT_TRUE(WaitFor([&] { return roster.Count('Q', team) == 1; }));

	auto second = TcpClient({"--no-pid"});
	xcb_window_t w2 = second->Prepared("second", {"icon %w 16 16 ff0000ff"});
	ASSERT_EQ(w2, w1) << "the server did not hand the id out again: nothing to test";
	ASSERT_EQ(TeamOf(w2), team);
	ASSERT_TRUE(WaitFor([&] { return roster.Count('L', team) == 2; }));
	EXPECT_EQ(IconCentre(team), 0xff0000ffu);
}

TEST_P(TcpClientTest, AClaimCountsOnlyWhenItCanBeTrusted)
{
	auto local = Client();
	xcb_window_t localWindow = local->Window("local");
	pid_t localPid = local->Proc().Pid();
	ASSERT_TRUE(WaitForTeam(localPid));
	char host[256] = {};
	gethostname(host, sizeof(host) - 1);

	struct Case {
		const char* what;
		std::vector<std::string> args;
		bool joins;   // the local client's team; else one of its own
	} cases[] = {
		{"our own pid, from this host", {"--pid", std::to_string(getpid()), "--machine", host},
			false},
		{"another's pid, from elsewhere", {"--pid", std::to_string(localPid), "--machine",
			"elsewhere.example"}, false},
		{"another's pid, from no machine", {"--pid", std::to_string(localPid), "--no-machine"},
			false},
		{"a pid of nobody, from this host", {"--pid", "4000000", "--machine", host}, false},
		{"no pid", {"--no-pid"}, false},
		{"another's pid, from this host", {"--pid", std::to_string(localPid), "--machine", host},
			true},
	};
	for (const Case& c : cases) {
		auto client = TcpClient(c.args);
		xcb_window_t w = client->Window(c.what);
		ASSERT_NE(w, 0u) << c.what;
		team_id team = TeamOf(w);
		ASSERT_GT(team, 0) << c.what << ": never listed";
		std::vector<int32> tokens = desk->WindowTokens(team);
		if (c.joins) {
			EXPECT_EQ(team, localPid) << c.what;
			EXPECT_EQ(tokens, (std::vector<int32>{int32(localWindow), int32(w)})) << c.what;
		} else {
			EXPECT_NE(team, localPid) << c.what;
			EXPECT_NE(team, getpid()) << c.what;
			EXPECT_EQ(tokens, std::vector<int32>{int32(w)}) << c.what;
			desktop::AppRecord app;
			EXPECT_TRUE(desk->GetApp(team, &app)) << c.what;
		}
		client->Quit();
		desktop::WindowRecord record;
		EXPECT_TRUE(WaitFor([&] { return !desk->GetWindow(int32(w), &record); })) << c.what;
	}
	EXPECT_EQ(desk->WindowTokens(localPid), std::vector<int32>{int32(localWindow)});
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, TcpClientTest, ::testing::Values("openbox", "xfwm4"));

}  // namespace
}  // namespace xtest
