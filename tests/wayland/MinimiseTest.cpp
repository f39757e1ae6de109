// Minimised toplevels and the window-server calls, against a compositor of
// our own (sway has no minimised state): what the desktop's records say, and
// which requests, in which order, BringWindowToFront and BringTeamToFront
// send on the toplevels' handles. Also how long a departed team's icon is
// kept, which needs hundreds of teams.
#include "Deadline.h"
#include "TestCompositor.h"
#include "WaylandDesktop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace wltest {
namespace {

using State = TestCompositor::State;

const State kShown{false, false}, kMinimised{true, false}, kActivated{false, true};

std::string Activate(const std::string& title)
{
	return title + " activate " + TestCompositor::kSeatName;
}

std::string Unminimise(const std::string& title)
{
	return title + " unset_minimized";
}

// Holds the desktop's loop in AppLaunched for one signature until released,
// so that a test can have the compositor's events and a kit call wait for
// the same turn of the loop.
class HoldingRoster : public desktop::RosterSink {
public:
	explicit HoldingRoster(std::string signature) : holdFor(std::move(signature)) {}
	void AppLaunched(team_id, const std::string& signature) override
	{
		std::unique_lock<std::mutex> guard(mutex);
		if (signature != holdFor)
			return;
		held = true;
		changed.notify_all();
		changed.wait(guard, [&] { return released; });
	}
	void AppQuit(team_id, const std::string&) override {}
	void AppActivated(team_id, const std::string&) override {}
	bool WaitHeld()
	{
		std::unique_lock<std::mutex> guard(mutex);
		return changed.wait_for(guard, std::chrono::milliseconds(deadline::Scaled(10000)),
			[&] { return held; });
	}
	void Release()
	{
		std::lock_guard<std::mutex> guard(mutex);
		released = true;
		changed.notify_all();
	}

private:
	std::string holdFor;
	std::mutex mutex;
	std::condition_variable changed;
	bool held = false, released = false;
};

class WaylandMinimiseTest : public ::testing::Test {
protected:
	// A fresh compositor and a desktop on it.
	void Start()
	{
		desk.reset();
		compositor = std::make_unique<TestCompositor>(TestCompositor::kDesktop);
		ASSERT_FALSE(compositor->Name().empty());
		wayland::WaylandDesktop::Options options;
		options.displayLost = [this] { lost = true; };
		std::string error;
		desk = wayland::WaylandDesktop::Open(compositor->Name().c_str(), options, &error);
		ASSERT_TRUE(desk) << error;
	}

	void TearDown() override
	{
		if (desk)
			desk->SetRosterSink(nullptr);
		desk.reset();
		compositor.reset();
	}

	// Everything the compositor and the desktop sent each other before this
	// has been handled on both sides.
	bool Sync() { return desk->Sync(deadline::Scaled(5000000)); }

	// The token of the toplevel titled `title`, or 0.
	int32 Token(const std::string& title)
	{
		for (team_id team : desk->Teams())
			for (int32 token : desk->WindowTokens(team)) {
				desktop::WindowRecord record;
				if (desk->GetWindow(token, &record) && record.title == title)
					return token;
			}
		return 0;
	}

	desktop::WindowRecord Record(const std::string& title)
	{
		desktop::WindowRecord record;
		record.id = 0;
		int32 token = Token(title);
		if (token != 0)
			desk->GetWindow(token, &record);
		return record;
	}

	team_id TeamOf(const std::string& title) { return Record(title).team; }

	std::unique_ptr<TestCompositor> compositor;
	std::unique_ptr<wayland::WaylandDesktop> desk;
	std::atomic<bool> lost{false};
};

TEST_F(WaylandMinimiseTest, WindowRecordsFollowTheMinimisedState)
{
	Start();
	// The first state is the one the toplevel is announced with.
	struct Step {
		State state;
		bool minimised;
	} steps[] = {
		{kMinimised, true},
		{kShown, false},
		{kActivated, false},
		{{true, true}, true},   // minimised while activated: still minimised
		{kMinimised, true},
		{kActivated, false},
	};
	compositor->Add("org.example.Editor", "notes", steps[0].state);
	for (const Step& step : steps) {
		compositor->SetState("notes", step.state);
		ASSERT_TRUE(Sync());
		desktop::WindowRecord record = Record("notes");
		ASSERT_NE(record.id, 0);
		EXPECT_EQ(record.minimised, step.minimised)
			<< "minimised " << step.state.minimised << ", activated " << step.state.activated;
	}
	EXPECT_TRUE(compositor->Requests().empty());
}

TEST_F(WaylandMinimiseTest, BringingAWindowToFrontShowsItFirstWhenMinimised)
{
	struct Case {
		const char* name;
		State before;
		std::vector<std::string> requests;
	} cases[] = {
		{"minimised", kMinimised, {Unminimise("w"), Activate("w")}},
		{"minimised, activated", {true, true}, {Unminimise("w"), Activate("w")}},
		{"shown", kShown, {Activate("w")}},
		{"shown, activated", kActivated, {Activate("w")}},
	};
	for (const Case& c : cases) {
		Start();
		compositor->Add("org.example.Editor", "w", c.before);
		compositor->Add("org.example.Other", "other");
		ASSERT_TRUE(Sync()) << c.name;
		ASSERT_EQ(Record("w").minimised, c.before.minimised) << c.name;
		desk->BringWindowToFront(Token("w"));
		ASSERT_TRUE(Sync()) << c.name;
		EXPECT_EQ(compositor->Requests(), c.requests) << c.name;
		// The compositor's answer: the window is shown and activated, and the
		// desktop's record says so.
		State after = compositor->StateOf("w");
		EXPECT_FALSE(after.minimised) << c.name;
		EXPECT_TRUE(after.activated) << c.name;
		EXPECT_FALSE(Record("w").minimised) << c.name;
		EXPECT_FALSE(lost) << c.name;
	}
}

TEST_F(WaylandMinimiseTest, BringingATeamToFrontActivatesItsShownToplevelsInTheirOrder)
{
	// A team of four toplevels, activated in the order c, a, b; d never.
	struct Case {
		const char* name;
		std::vector<std::string> minimised;
		std::vector<std::string> requests;
	} cases[] = {
		{"all shown", {},
			{Activate("d"), Activate("c"), Activate("a"), Activate("b")}},
		{"some minimised", {"a", "d"}, {Activate("c"), Activate("b")}},
		{"the latest minimised", {"b"}, {Activate("d"), Activate("c"), Activate("a")}},
		// Only the last activated comes back.
		{"all minimised", {"a", "b", "c", "d"}, {Unminimise("b"), Activate("b")}},
	};
	const std::vector<std::string> team{"a", "b", "c", "d"};
	for (const Case& c : cases) {
		Start();
		for (const std::string& title : team)
			compositor->Add("org.example.Team", title);
		compositor->Add("org.example.Other", "other");
		for (const char* title : {"c", "a", "b", "other"})
			compositor->SetState(title, kActivated);
		for (const std::string& title : c.minimised)
			compositor->SetState(title, kMinimised);
		ASSERT_TRUE(Sync()) << c.name;
		compositor->ClearRequests();
		desk->BringTeamToFront(TeamOf("a"));
		ASSERT_TRUE(Sync()) << c.name;
		EXPECT_EQ(compositor->Requests(), c.requests) << c.name;
		// What was minimised and not asked back stays so.
		bool allMinimised = c.minimised.size() == team.size();
		for (const std::string& title : c.minimised) {
			bool back = allMinimised && title == "b";
			EXPECT_EQ(compositor->StateOf(title).minimised, !back) << c.name << ": " << title;
		}
		EXPECT_FALSE(lost) << c.name;
	}
}

TEST_F(WaylandMinimiseTest, AHandleClosedInTheSameBatchAsTheRequestIsIgnored)
{
	const std::string holder = "org.example.Holder";
	struct Case {
		const char* name;
		State closing;
		bool wholeTeam;   // BringTeamToFront, else BringWindowToFront on the closing one
		std::vector<std::string> requests;
	} cases[] = {
		{"a window", kShown, false, {}},
		{"a minimised window", kMinimised, false, {}},
		{"its team", kShown, true, {Activate("stays")}},
		{"its team, minimised", kMinimised, true, {Activate("stays")}},
	};
	for (const Case& c : cases) {
		Start();
		HoldingRoster roster(wayland::SignatureFromAppId(holder));
		desk->SetRosterSink(&roster);
		// Let go of the loop before the sink goes, also when a check gives up.
		struct Detach {
			HoldingRoster& roster;
			wayland::WaylandDesktop& desk;
			~Detach()
			{
				roster.Release();
				desk.SetRosterSink(nullptr);
			}
		} detach{roster, *desk};
		compositor->Add("org.example.Team", "closing", c.closing);
		compositor->Add("org.example.Team", "stays");
		ASSERT_TRUE(Sync()) << c.name;
		int32 token = Token("closing");
		team_id team = TeamOf("closing");
		ASSERT_NE(token, 0) << c.name;

		// The loop is held while the handle closes and the call is made: it
		// reads both on its next turn.
		compositor->Add(holder, "holder");
		ASSERT_TRUE(roster.WaitHeld()) << c.name;
		compositor->Close("closing");
		if (c.wholeTeam)
			desk->BringTeamToFront(team);
		else
			desk->BringWindowToFront(token);
		roster.Release();
		ASSERT_TRUE(Sync()) << c.name;

		EXPECT_EQ(compositor->Requests(), c.requests) << c.name;
		EXPECT_TRUE(compositor->Released("closing")) << c.name;
		desktop::WindowRecord record;
		EXPECT_FALSE(desk->GetWindow(token, &record)) << c.name;
		EXPECT_FALSE(lost) << c.name;
	}
}

// A departed team's icon is found again while its record is kept, and not
// once the record is dropped, so that a session of relaunches (a new team
// each time) does not grow without bound.
TEST_F(WaylandMinimiseTest, ADepartedTeamsIconGoesWithItsRecord)
{
	Start();
	entry_ref first, last;
	for (int i = 0; i < 300; i++) {
		std::string title = "relaunch " + std::to_string(i);
		compositor->Add("org.example.App" + std::to_string(i), title);
		ASSERT_TRUE(Sync());
		desktop::AppRecord app;
		ASSERT_TRUE(desk->GetApp(TeamOf(title), &app)) << title;
		desktop::Icon icon;
		ASSERT_TRUE(desk->AppIcon(app.ref, &icon)) << title;
		(i == 0 ? first : last) = app.ref;
		compositor->Close(title);
		ASSERT_TRUE(Sync());
	}
	desktop::Icon icon;
	EXPECT_TRUE(desk->AppIcon(last, &icon)) << "a team just gone keeps its icon";
	EXPECT_FALSE(desk->AppIcon(first, &icon)) << "one dropped from the departed keeps nothing";
}

}  // namespace
}  // namespace wltest
