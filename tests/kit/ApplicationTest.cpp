// BApplication and BRoster: the loop on the caller's thread, quitting, the
// running applications and the launch, quit and activation notices.
#include "AppDefs.h"
#include "KitFixture.h"
#include "List.h"
#include "Roster.h"

#include <atomic>
#include <cstdint>
#include <cstring>

namespace {

using kittest::Shared;
using kittest::WaitIdle;

struct Notice {
	uint32 what;
	int32 team;
	bool operator==(const Notice& o) const { return what == o.what && team == o.team; }
};

std::ostream& operator<<(std::ostream& out, const Notice& n)
{
	return out << "{" << std::string(reinterpret_cast<const char*>(&n.what), 4) << " "
		<< n.team << "}";
}

// An application that records the notices it hears and the messages it gets.
class Listener : public BApplication {
public:
	Listener() : BApplication("application/x-vnd.corvane-listener") {}
	void MessageReceived(BMessage* message) override
	{
		int32 team;
		if (message->FindInt32("be:team", &team) == B_OK)
			notices.Add({message->what, team});
		else
			codes.Add(message->what);
		threads.Add(std::this_thread::get_id());
	}
	Shared<Notice> notices;
	Shared<uint32> codes;
	Shared<std::thread::id> threads;
};

desktop::VirtualDesktop::App App(team_id team, const char* leaf,
	desktop::LaunchFlags launch = {})
{
	desktop::VirtualDesktop::App app;
	app.team = team;
	app.leafName = leaf;
	app.launch = launch;
	app.signature = std::string("application/x-vnd.test-") + leaf;
	return app;
}

class ApplicationTest : public testing::Test {
protected:
	void SetUp() override
	{
		auto owned = std::make_unique<desktop::VirtualDesktop>();
		virt = owned.get();
		desktop::Install(std::move(owned));
	}

	void TearDown() override { desktop::Uninstall(); }

	desktop::VirtualDesktop* virt = nullptr;
};

}  // namespace

TEST_F(ApplicationTest, RunsOnTheCallingThreadUntilAQuitRequest)
{
	auto* app = new Listener;
	EXPECT_EQ(be_app, app);
	EXPECT_STREQ(app->Signature(), "application/x-vnd.corvane-listener");
	EXPECT_FALSE(app->IsRunning());
	app->PostMessage('EARL');   // before Run: waits for the loop
	std::thread::id runner;
	std::thread thread([&] {
		runner = std::this_thread::get_id();
		app->Run();
	});
	ASSERT_TRUE(kit::WaitForRunning(kittest::kWait));
	WaitIdle();
	EXPECT_TRUE(app->IsRunning());
	EXPECT_EQ(app->codes.Get(), (std::vector<uint32>{'EARL'}));
	app->PostMessage(B_QUIT_REQUESTED);
	thread.join();
	EXPECT_EQ(app->threads.Get(), (std::vector<std::thread::id>{runner}));
	EXPECT_FALSE(app->IsRunning());
	// The loop has ended: later posts fail cleanly.
	EXPECT_EQ(app->PostMessage('LATE'), B_BAD_PORT_ID);
	EXPECT_EQ(be_app_messenger.SendMessage('LATE'), B_BAD_PORT_ID);
	delete app;
	EXPECT_EQ(be_app, nullptr);
}

TEST_F(ApplicationTest, NoIdleUntilTheApplicationRuns)
{
	auto* app = new Listener;
	EXPECT_FALSE(kit::WaitForIdle(20000));   // still starting
	std::thread thread([&] { app->Run(); });
	EXPECT_TRUE(kit::WaitForIdle(kittest::kWait));
	app->PostMessage(B_QUIT_REQUESTED);
	thread.join();
	delete app;
}

TEST_F(ApplicationTest, RosterListsRunningAppsAndTheirInfo)
{
	virt->AddApp(App(10, "Tracker", desktop::LaunchFlag::kBackground));
	virt->AddApp(App(11, "Terminal", desktop::LaunchFlag::kMultipleLaunch));
	auto* app = new Listener;
	BList teams;
	ASSERT_EQ(be_roster->GetAppList(&teams), B_OK);
	ASSERT_EQ(teams.CountItems(), 2);
	EXPECT_EQ(reinterpret_cast<intptr_t>(teams.ItemAt(0)), 10);
	EXPECT_EQ(reinterpret_cast<intptr_t>(teams.ItemAt(1)), 11);
	app_info info;
	ASSERT_EQ(be_roster->GetRunningAppInfo(11, &info), B_OK);
	EXPECT_EQ(info.team, 11);
	EXPECT_EQ(info.flags, 0x1u);
	EXPECT_STREQ(info.ref.name, "Terminal");
	EXPECT_STREQ(info.signature, "application/x-vnd.test-Terminal");
	EXPECT_EQ(be_roster->GetRunningAppInfo(99, &info), B_BAD_TEAM_ID);
	EXPECT_NE(be_roster->GetAppList(nullptr), B_OK);
	virt->QuitApp(10);
	EXPECT_EQ(be_roster->GetRunningAppInfo(10, &info), B_BAD_TEAM_ID);
	delete app;
}

TEST_F(ApplicationTest, WatchersHearLaunchQuitAndActivationWithTheTeam)
{
	auto* app = new Listener;
	std::thread thread([&] { app->Run(); });
	ASSERT_TRUE(kit::WaitForRunning(kittest::kWait));
	ASSERT_EQ(be_roster->StartWatching(be_app_messenger,
		B_REQUEST_LAUNCHED | B_REQUEST_QUIT | B_REQUEST_ACTIVATED), B_OK);
	virt->LaunchApp(App(20, "StyledEdit"));
	virt->ActivateApp(20);
	virt->QuitApp(20);
	virt->SendNotice(B_SOME_APP_QUIT, 21);
	WaitIdle();
	EXPECT_EQ(app->notices.Get(), (std::vector<Notice>{{B_SOME_APP_LAUNCHED, 20},
		{B_SOME_APP_ACTIVATED, 20}, {B_SOME_APP_QUIT, 20}, {B_SOME_APP_QUIT, 21}}));

	// A narrower mask hears less.
	app->notices.Clear();
	ASSERT_EQ(be_roster->StartWatching(be_app_messenger, B_REQUEST_QUIT), B_OK);
	virt->LaunchApp(App(22, "Pe"));
	virt->QuitApp(22);
	WaitIdle();
	EXPECT_EQ(app->notices.Get(), (std::vector<Notice>{{B_SOME_APP_QUIT, 22}}));
	EXPECT_NE(be_roster->StartWatching(BMessenger()), B_OK);

	app->PostMessage(B_QUIT_REQUESTED);
	thread.join();
	delete app;
}

// Remembers the roster sink it was last given.
class SinkKeepingDesktop : public desktop::VirtualDesktop {
public:
	void SetRosterSink(desktop::RosterSink* sink) override
	{
		VirtualDesktop::SetRosterSink(sink);
		current = sink;
	}
	std::atomic<desktop::RosterSink*> current{nullptr};
};

// The desktop's thread outlives the application; were the roster still its
// sink, a launch at exit would reach the roster after the program's statics
// had gone.
TEST(ApplicationEnd, TheDesktopTellsTheRosterNothingOnceTheApplicationIsGone)
{
	auto owned = std::make_unique<SinkKeepingDesktop>();
	SinkKeepingDesktop* desk = owned.get();
	desktop::Install(std::move(owned));
	auto* app = new Listener;
	std::thread thread([&] { app->Run(); });
	ASSERT_TRUE(kit::WaitForRunning(kittest::kWait));
	ASSERT_EQ(be_roster->StartWatching(be_app_messenger, B_REQUEST_LAUNCHED), B_OK);
	EXPECT_NE(desk->current.load(), nullptr);
	app->PostMessage(B_QUIT_REQUESTED);
	thread.join();
	delete app;
	EXPECT_EQ(desk->current.load(), nullptr);
	// And a new application is heard again.
	auto* next = new Listener;
	ASSERT_EQ(be_roster->StartWatching(be_app_messenger, B_REQUEST_LAUNCHED), B_OK);
	EXPECT_NE(desk->current.load(), nullptr);
	delete next;
	desktop::Uninstall();
}

// A desktop that still holds a launch notice when it is asked to sync, as
// a real one holds events its loop has not handled yet; and, once `lost`,
// one whose display has gone.
class HoldingDesktop : public desktop::VirtualDesktop {
public:
	bool Sync(bigtime_t) override
	{
		if (held.exchange(false))
			LaunchApp(::App(30, "Held"));
		return !lost;
	}
	std::atomic<bool> held{false}, lost{false};
};

TEST(IdleWait, CoversWhatTheDesktopStillHeldAndFailsWithoutADisplay)
{
	auto owned = std::make_unique<HoldingDesktop>();
	HoldingDesktop* desk = owned.get();
	desktop::Install(std::move(owned));
	auto* app = new Listener;
	std::thread thread([&] { app->Run(); });
	ASSERT_TRUE(kit::WaitForRunning(kittest::kWait));
	ASSERT_EQ(be_roster->StartWatching(be_app_messenger, B_REQUEST_LAUNCHED), B_OK);
	WaitIdle();
	desk->held = true;
	// Idle only once the notice the sync let out has been handled too.
	WaitIdle();
	EXPECT_EQ(app->notices.Get(), (std::vector<Notice>{{B_SOME_APP_LAUNCHED, 30}}));
	desk->lost = true;
	EXPECT_FALSE(kit::WaitForIdle(kittest::kWait));
	app->PostMessage(B_QUIT_REQUESTED);
	thread.join();
	delete app;
	desktop::Uninstall();
}

TEST_F(ApplicationTest, DeletingTheApplicationQuitsItsWindows)
{
	auto* app = new Listener;
	std::thread thread([&] { app->Run(); });
	ASSERT_TRUE(kit::WaitForRunning(kittest::kWait));
	auto* shown = new BWindow(BRect(0, 0, 9, 9), "shown", B_TITLED_WINDOW, 0);
	new BWindow(BRect(0, 0, 9, 9), "never shown", B_TITLED_WINDOW, 0);
	kittest::Locked(shown, [&] { shown->Show(); });
	EXPECT_EQ(virt->Leaks(), 2);
	app->PostMessage(B_QUIT_REQUESTED);
	thread.join();
	delete app;
	EXPECT_EQ(virt->Leaks(), 0);
	EXPECT_TRUE(virt->Faults().empty());
}
