// The teams a real desktop keeps: the departed are bounded, and the one gone
// longest is dropped first, whatever its number (process ids wrap).
#include "TeamTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Table = desktop::TeamTable<desktop::TeamRecord>;
const size_t kMax = Table::kMaxDeparted;

std::unique_ptr<desktop::TeamRecord> Team(team_id team)
{
	auto record = std::make_unique<desktop::TeamRecord>();
	record->team = team;
	return record;
}

// Teams launched and quit in this order of numbers: the first gone is the
// first dropped, and a table full of departed holds no more.
TEST(TeamTableTest, TheDepartedGoneLongestIsDroppedFirst)
{
	struct Case {
		const char* what;
		team_id first, step;
	} cases[] = {
		{"rising numbers", 100, 1},
		{"falling numbers (ids that wrapped)", 30000, -1},
	};
	for (const Case& c : cases) {
		Table table;
		std::vector<team_id> dropped;
		for (size_t i = 0; i < 3 * kMax; i++) {
			team_id team = c.first + team_id(i) * c.step;
			table.Launch(Team(team));
			team_id gone = table.Depart(team);
			if (gone >= 0)
				dropped.push_back(gone);
		}
		EXPECT_EQ(table.DepartedCount(), kMax) << c.what;
		ASSERT_EQ(dropped.size(), 2 * kMax) << c.what;
		for (size_t i = 0; i < dropped.size(); i++)
			EXPECT_EQ(dropped[i], c.first + team_id(i) * c.step) << c.what << ", drop " << i;
		team_id last = c.first + team_id(3 * kMax - 1) * c.step;
		EXPECT_NE(table.FindEvenDeparted(last), nullptr) << c.what;
		EXPECT_EQ(table.FindEvenDeparted(c.first), nullptr) << c.what;
	}
}

// A departed number launched again is live, no longer departed, and does not
// count against the departed when it goes again.
TEST(TeamTableTest, ANumberLaunchedAgainLeavesTheDeparted)
{
	Table table;
	for (int round = 0; round < 3 * int(kMax); round++) {
		table.Launch(Team(7));
		EXPECT_NE(table.Find(7), nullptr);
		EXPECT_EQ(table.DepartedCount(), 0u);
		EXPECT_EQ(table.Depart(7), -1);
	}
	EXPECT_EQ(table.DepartedCount(), 1u);
	table.Launch(Team(8));
	EXPECT_EQ(table.Depart(8), -1);
	EXPECT_NE(table.FindEvenDeparted(7), nullptr);
	EXPECT_EQ(table.Depart(9), -1) << "not live: nothing goes";
	EXPECT_EQ(table.DepartedCount(), 2u);
}

}  // namespace
