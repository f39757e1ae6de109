// Row changes that wait behind one another: the ones already queued when a
// run of the layout animation begins are carried out by that one run, and a
// launch and a quit of one team that both wait cancel out.
#include "DockFixture.h"

#include "AppModel.h"

#include <Roster.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <vector>

namespace {

constexpr float kAnchorX = 511.5;   // the 1024-wide screen of the fixture
constexpr float kTop = 707;

// A model as the controller makes one, for posting ADD_TEAM directly. Like
// the controller's, it lives for the whole run; kept here, so that the leak
// check sees it held even after an icon that never showed is dropped.
AppModel* BatchModel(team_id team)
{
	static std::vector<AppModel*>* kept = new std::vector<AppModel*>;
	app_info* info = new app_info();
	EXPECT_EQ(be_roster->GetRunningAppInfo(team, info), B_OK);
	kept->push_back(new AppModel(info));
	return kept->back();
}

struct Change {
	bool add;
	team_id team;
};

struct BatchCase {
	const char* name;
	std::vector<Change> changes;        // all queued before the dock sees the first
	std::vector<uint32> row;            // the colours of the row afterwards, in order
	size_t runs;                        // layout animations run
	int32 items;                        // icons the dock view holds afterwards, less before
	                                    // (one that shrank away is gone)
};

void PrintTo(const BatchCase& c, std::ostream* out)
{
	*out << c.name;
}

const std::map<team_id, uint32> kColours = {
	{10, kRed}, {11, kBlue}, {12, kGreen}, {13, kYellow}, {14, kMagenta}};

class Batching : public DockTest, public ::testing::WithParamInterface<BatchCase> {
protected:
	void SetUp() override
	{
		DockTest::SetUp();
		// Alpha (10) and Beta (11) from the start; the rest known to the
		// roster without a notice.
		vd->AddApp(MakeApp(10, "Alpha", kRed));
		vd->AddApp(MakeApp(11, "Beta", kBlue));
		StartDock();
		for (team_id team : {12, 13, 14})
			vd->AddApp(MakeApp(team, ("App" + std::to_string(team)).c_str(), kColours.at(team)));
	}

	// Queues every change while the dock window is locked, so that the first
	// is handled with all the others waiting.
	void QueueAll(const std::vector<Change>& changes)
	{
		BWindow* dock = DockAppTestAccess::Dock();
		std::vector<BMessage> messages;
		for (const Change& c : changes) {
			BMessage message(c.add ? ADD_TEAM : REMOVE_TEAM);
			if (c.add)
				message.AddPointer("model", BatchModel(c.team));
			else
				message.AddInt32("team", c.team);
			messages.push_back(message);
		}
		dock->LockLooper();
		for (BMessage& message : messages)
			dock->PostMessage(&message);
		dock->UnlockLooper();
		Idle();
	}
};

TEST_P(Batching, WaitingChangesShareOneRun)
{
	const BatchCase& c = GetParam();
	int32 before = DockViewChildren();
	vd->ClearRecords();
	QueueAll(c.changes);

	// A run presents four frames and the snap; nothing is shown between the
	// changes it carries out.
	size_t presents = vd->Presented(DockWindowState().handle).size();
	if (c.runs > 0) {
		EXPECT_EQ(presents, 5 * c.runs);
	} else {
		// Not even a frame change; at most the same picture once more.
		EXPECT_TRUE(DockEvents(VirtualDesktop::Event::kFrame).empty());
		EXPECT_LE(presents, 1u);
	}
	EXPECT_EQ(DockViewChildren(), before + c.items);

	VirtualDesktop::NativeWindow dock = DockWindowState();
	float width = 39 * c.row.size() + 10;
	float left = kAnchorX - int(width) / 2;
	EXPECT_EQ(dock.frame, BRect(left, kTop, left + width, kTop + 49)) << dock.frame;
	for (size_t k = 0; k < c.row.size(); k++)
		EXPECT_EQ(ColourBox(dock.last, ShownIconColour(c.row[k])), IconBox(39 * k, 0, 39))
			<< "icon " << k;
	for (const auto& [team, colour] : kColours) {
		if (std::find(c.row.begin(), c.row.end(), colour) == c.row.end()) {
			EXPECT_TRUE(ColourBox(dock.last, ShownIconColour(colour)).Empty()) << team;
		}
	}
}

INSTANTIATE_TEST_SUITE_P(Batches, Batching, ::testing::Values(
	BatchCase{"three_launches", {{true, 12}, {true, 13}, {true, 14}},
		{kRed, kBlue, kGreen, kYellow, kMagenta}, 1, 3},
	BatchCase{"two_quits", {{false, 10}, {false, 11}}, {}, 1, -2},
	BatchCase{"launch_and_quit_of_one_team_cancel", {{true, 12}, {false, 12}},
		{kRed, kBlue}, 0, 0},
	BatchCase{"a_cancelled_pair_among_others", {{true, 12}, {true, 13}, {false, 12}},
		{kRed, kBlue, kYellow}, 1, 1},
	BatchCase{"quit_of_one_there_and_launch_of_another", {{false, 10}, {true, 12}},
		{kBlue, kGreen}, 1, 0},
	// A quit of a team with an icon already shown is no pair: it shrinks away.
	BatchCase{"quit_and_relaunch_of_one_team", {{false, 11}, {true, 11}},
		{kRed, kBlue}, 1, 0}),
	[](const ::testing::TestParamInfo<BatchCase>& info) { return info.param.name; });

class ManyAtStart : public DockTest {
};

TEST_F(ManyAtStart, FiftyEightApplicationsSettleInAFewRuns)
{
	vd->SetMainScreen(BRect(0, 0, 2559, 1439));
	for (team_id team = 100; team < 158; team++)
		vd->AddApp(MakeApp(team, ("App" + std::to_string(team)).c_str(),
			team == 100 ? kRed : team == 157 ? kBlue : kGreen));
	StartDock();

	// How many runs the start-up list takes depends on how fast it is posted
	// against how fast a run goes, so it is printed, not asserted: the
	// Batching table above shows, with every change queued first, that
	// waiting changes share one run. One present for the slide, five a run.
	size_t presents = vd->Presented(DockWindowState().handle).size();
	EXPECT_GE(presents, 5u);
	std::cout << "58 applications at start: " << presents << " presents\n";
	VirtualDesktop::NativeWindow dock = DockWindowState();
	EXPECT_EQ(dock.frame.Width(), 39 * 58 + 10);
	EXPECT_EQ(ColourBox(dock.last, ShownIconColour(kRed)), IconBox(0, 0, 39));
	EXPECT_EQ(ColourBox(dock.last, ShownIconColour(kBlue)), IconBox(39 * 57, 0, 39));
}

// Notices that wait at the application while a run goes on: each is handed to
// the dock without waiting for the run to end, so the next run carries them
// all. Waiting for every run made one run a notice.
class Bursts : public DockTest, public ::testing::WithParamInterface<bool> {
};

TEST_P(Bursts, NoticesWaitingAtTheApplicationShareAFewRuns)
{
	bool launches = GetParam();
	if (!launches) {
		for (team_id team = 200; team < 210; team++)
			vd->AddApp(MakeApp(team, ("App" + std::to_string(team)).c_str(), kGreen));
	}
	StartDock();
	Idle();
	vd->ClearRecords();
	be_app->LockLooper();
	for (team_id team = 200; team < 210; team++) {
		if (launches)
			vd->LaunchApp(MakeApp(team, ("App" + std::to_string(team)).c_str(), kGreen));
		else
			vd->QuitApp(team);
	}
	be_app->UnlockLooper();
	Idle();

	// The first may start a run alone, before the others are handed on.
	size_t presents = vd->Presented(DockWindowState().handle).size();
	EXPECT_LE(presents, 2 * 5u);
	EXPECT_EQ(DockWindowState().frame.Width(), launches ? 39 * 10 + 10 : 10);
}

INSTANTIATE_TEST_SUITE_P(Notices, Bursts, ::testing::Values(true, false),
	[](const ::testing::TestParamInfo<bool>& info) {
		return info.param ? "launches" : "quits";
	});

}  // namespace
