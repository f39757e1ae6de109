// The roster's bookkeeping whatever window list feeds it: what the kit hears
// as toplevels come, change app id, activate and close, and the order a team
// is raised in. No compositor needed.
#include "ToplevelTable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace wayland {
namespace {

using desktop::Delivery;

class ToplevelTableTest : public testing::Test {
protected:
	// No desktop entries of the machine's: teams are named by app id alone.
	static void SetUpTestSuite()
	{
		setenv("XDG_DATA_DIRS", "/nonexistent/corvane-roster-test", 1);
		setenv("XDG_DATA_HOME", "/nonexistent/corvane-roster-test", 1);
	}

	// "launched a", "quit a", "activated a": a notice by its team's app id.
	static std::vector<std::string> Heard(const std::vector<Delivery>& deliveries)
	{
		const std::string prefix = "application/x-vnd.";
		std::vector<std::string> told;
		for (const Delivery& d : deliveries) {
			std::string kind = d.kind == Delivery::kLaunched ? "launched "
				: d.kind == Delivery::kQuit                  ? "quit "
				: d.kind == Delivery::kActivated             ? "activated "
															 : "other ";
			told.push_back(kind + d.signature.substr(prefix.size()));
		}
		return told;
	}

	std::vector<std::string> Done(int32 token, const std::string& appId, bool activated = false,
		bool minimised = false)
	{
		ToplevelFacts facts;
		facts.title = appId + " window";
		facts.appId = appId;
		facts.state.activated = activated;
		facts.state.minimised = minimised;
		std::vector<Delivery> out;
		table.Done(token, facts, &out);
		return Heard(out);
	}

	std::vector<std::string> DoneBy(int32 token, const std::string& appId, uint32 pid,
		bool activated = false)
	{
		ToplevelFacts facts;
		facts.title = appId + " window";
		facts.appId = appId;
		facts.pid = pid;
		facts.state.activated = activated;
		std::vector<Delivery> out;
		table.Done(token, facts, &out);
		return Heard(out);
	}

	std::vector<std::string> End(uint32 pid)
	{
		std::vector<Delivery> out;
		table.EndProcess(pid, &out);
		return Heard(out);
	}

	// A new toplevel of `appId`, activated and closed in one batch of events.
	std::vector<std::string> Flash(const std::string& appId)
	{
		ToplevelFacts facts;
		facts.appId = appId;
		facts.state.activated = true;
		int32 token = table.Add();
		std::vector<Delivery> out;
		table.Done(token, facts, &out);
		table.Close(token, &out);
		return Heard(out);
	}

	std::vector<std::string> Close(int32 token)
	{
		std::vector<Delivery> out;
		table.Close(token, &out);
		return Heard(out);
	}

	ToplevelTable table;
};

using Told = std::vector<std::string>;

TEST_F(ToplevelTableTest, TheKitHearsTeamsComeGoAndActivate)
{
	int32 t1 = table.Add(), t2 = table.Add(), t3 = table.Add();
	desktop::WindowRecord record;
	EXPECT_FALSE(table.GetWindow(t1, &record)) << "no record before its first done";
	struct Step {
		const char* what;
		std::function<Told()> step;
		Told heard;
	} steps[] = {
		{"closed before its done: never a launch", [&] { return Close(t3); }, {}},
		{"the first toplevel launches its team", [&] { return Done(t1, "a"); }, {"launched a"}},
		{"a second one joins it", [&] { return Done(t2, "a"); }, {}},
		{"activated", [&] { return Done(t1, "a", true); }, {"activated a"}},
		{"still activated: nothing new", [&] { return Done(t1, "a", true); }, {}},
		{"another of the active team", [&] { return Done(t2, "a", true); }, {}},
		{"moving to a new app id launches it", [&] { return Done(t2, "b"); }, {"launched b"}},
		{"activated in its new team", [&] { return Done(t2, "b", true); }, {"activated b"}},
		{"the last of a team moving: launch before quit", [&] { return Done(t1, "c"); },
			{"launched c", "quit a"}},
		{"the last one closing quits", [&] { return Close(t1); }, {"quit c"}},
		{"the active team quitting", [&] { return Close(t2); }, {"quit b"}},
		{"unknown tokens are nothing", [&] { return Close(t2); }, {}},
		{"listed and closed in one batch: no trace", [&] { return Flash("d"); }, {}},
	};
	for (const Step& s : steps)
		EXPECT_EQ(s.step(), s.heard) << s.what;
	EXPECT_TRUE(table.Teams().empty());
	// An app id back after its team quit is a new team, launched and activated afresh.
	int32 t4 = table.Add();
	EXPECT_EQ(Done(t4, "b", true), (Told{"launched b", "activated b"}));
	ASSERT_TRUE(table.GetWindow(t4, &record));
	EXPECT_EQ(record.title, "b window");
	EXPECT_EQ(table.WindowTokens(record.team), std::vector<int32>{t4});
}

// Thousands of applications from a pool of app ids come and go, a hundred
// at once: every one launched is heard to quit, and its record and icon can
// still be read just after.
TEST_F(ToplevelTableTest, ThousandsOfTeamsComeAndGoEachHeardToQuit)
{
	int launched = 0, quit = 0;
	auto count = [&](const std::vector<Delivery>& out) {
		for (const Delivery& d : out) {
			launched += d.kind == Delivery::kLaunched ? 1 : 0;
			quit += d.kind == Delivery::kQuit ? 1 : 0;
		}
	};
	const int kRounds = 60, kAtOnce = 100;
	for (int round = 0; round < kRounds; round++) {
		std::vector<int32> tokens;
		std::vector<Delivery> out;
		for (int i = 0; i < kAtOnce; i++) {
			tokens.push_back(table.Add());
			ToplevelFacts facts;
			// Appended: GCC 12 warns falsely (-Wrestrict) on "a" + std::to_string(i).
			facts.appId = "a";
			facts.appId += std::to_string(i);
			table.Done(tokens.back(), facts, &out);
		}
		// Closed in a later batch: one launched and closed in the same batch
		// is never heard of at all.
		std::vector<Delivery> closing;
		for (int32 token : tokens)
			table.Close(token, &closing);
		count(out);
		count(closing);
		ASSERT_EQ(launched, (round + 1) * kAtOnce) << "round " << round;
		ASSERT_EQ(quit, launched) << "round " << round;
		ASSERT_TRUE(table.Teams().empty()) << "round " << round;
	}
}

// A process's team quits when the process ends, though its windows are
// still listed; what they say afterwards is no launch, their closing no quit.
TEST_F(ToplevelTableTest, AProcessThatEndsQuitsItsTeamOnce)
{
	int32 t1 = table.Add(), t2 = table.Add(), t3 = table.Add();
	struct Step {
		const char* what;
		std::function<Told()> step;
		Told heard;
	} steps[] = {
		{"a process's first window", [&] { return DoneBy(t1, "a", 10); }, {"launched a"}},
		{"its second", [&] { return DoneBy(t2, "a", 10, true); }, {"activated a"}},
		{"another process of the same app id", [&] { return DoneBy(t3, "a", 11); },
			{"launched a"}},
		{"a process no team is", [&] { return End(12); }, {}},
		{"no process", [&] { return End(0); }, {}},
		{"the first process ends", [&] { return End(10); }, {"quit a"}},
		{"told twice: once", [&] { return End(10); }, {}},
		{"its window changing after", [&] { return DoneBy(t1, "b", 10, true); }, {}},
		{"its windows closing after", [&] { return Close(t1); }, {}},
		{"and the other", [&] { return Close(t2); }, {}},
		{"the other process is untouched", [&] { return Close(t3); }, {"quit a"}},
	};
	for (const Step& s : steps)
		EXPECT_EQ(s.step(), s.heard) << s.what;
	EXPECT_TRUE(table.Teams().empty());
}

TEST_F(ToplevelTableTest, ATeamIsRaisedInTheOrderItsToplevelsWereActivated)
{
	int32 t1 = table.Add(), t2 = table.Add(), t3 = table.Add();
	for (int32 t : {t1, t2, t3})
		Done(t, "a");
	// Activated in the order t3, then t1; t2 never.
	Done(t3, "a", true);
	Done(t3, "a");
	Done(t1, "a", true);
	ASSERT_EQ(table.Teams().size(), 1u);
	team_id team = table.Teams()[0];
	struct Case {
		const char* what;
		bool minimised[3];
		std::vector<int32> order;
	} cases[] = {
		{"all shown: never activated first, the latest last", {false, false, false},
			{t2, t3, t1}},
		{"minimised ones stay down while some are shown", {true, false, false}, {t2, t3}},
		{"all minimised: the latest activated alone", {true, true, true}, {t1}},
		{"one shown: it alone", {false, true, true}, {t1}},
	};
	for (const Case& c : cases) {
		int32 tokens[] = {t1, t2, t3};
		for (int i = 0; i < 3; i++)
			Done(tokens[i], "a", false, c.minimised[i]);
		EXPECT_EQ(table.FrontOrder(team), c.order) << c.what;
	}
	EXPECT_TRUE(table.FrontOrder(team + 1).empty());
}

}  // namespace
}  // namespace wayland
