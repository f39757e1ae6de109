// The teams a real desktop makes of other clients' windows: the live ones,
// and the last ones gone, whose icons the kit may still ask for. Shared by
// the X11 desktop (a team is a process or a client leader) and the Wayland
// desktop (an app id).
//
// No lock of its own: the desktop's roster lock guards it.
#pragma once

#include "Desktop.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace desktop {

// The device number in an AppRecord's ref that marks a team of a real
// desktop's making (no file system hands it out); the team is its directory.
const dev_t kTeamDevice = 0x7465616d;

// What every team is to the seam, whatever the desktop groups windows by. A
// desktop's team record derives from this.
struct TeamRecord {
	team_id team = -1;
	std::string leaf;        // the program's name: the leaf of its AppRecord's ref
	std::string signature;
	uint64 order = 0;        // when it launched; no other team has the same
};

template <typename Team>
class TeamTable {
public:
	using Map = std::map<team_id, std::unique_ptr<Team>>;

	const Map& Live() const { return live; }
	// NULL when the team is not live.
	Team* Find(team_id team) { return In(live, team); }
	const Team* Find(team_id team) const { return In(live, team); }
	// Live, else among the departed; NULL when neither.
	Team* FindEvenDeparted(team_id team)
	{
		Team* record = In(live, team);
		return record != nullptr ? record : In(departed, team);
	}
	const Team* FindEvenDeparted(team_id team) const
	{
		return const_cast<TeamTable*>(this)->FindEvenDeparted(team);
	}
	// Empty when the team is not live.
	std::string SignatureOf(team_id team) const
	{
		const Team* record = Find(team);
		return record != nullptr ? record->signature : std::string();
	}

	// The live teams, the earliest launched first.
	std::vector<team_id> InOrder() const
	{
		std::vector<const Team*> sorted;
		for (auto& [team, record] : live)
			sorted.push_back(record.get());
		std::sort(sorted.begin(), sorted.end(),
			[](const Team* a, const Team* b) { return a->order < b->order; });
		std::vector<team_id> out;
		for (const Team* record : sorted)
			out.push_back(record->team);
		return out;
	}

	// A team comes, also under the number of one departed (a process id used
	// again), which it replaces.
	void Launch(std::unique_ptr<Team> record)
	{
		team_id team = record->team;
		if (departed.erase(team) != 0)
			departedOrder.erase(std::find(departedOrder.begin(), departedOrder.end(), team));
		live[team] = std::move(record);
	}
	// A live team goes; it is kept among the departed, which drop the one
	// gone longest when full (not the lowest number: process ids wrap). The
	// number dropped, else -1 (for the caller's caches).
	team_id Depart(team_id team)
	{
		auto found = live.find(team);
		if (found == live.end())
			return -1;
		team_id dropped = -1;
		if (departed.size() >= kMaxDeparted) {
			dropped = departedOrder.front();
			departedOrder.pop_front();
			departed.erase(dropped);
		}
		departed[team] = std::move(found->second);
		departedOrder.push_back(team);
		live.erase(found);
		return dropped;
	}
	size_t DepartedCount() const { return departed.size(); }

	// The record of a live team: its own thread, no port, and for ref the
	// directory `team` on kTeamDevice, named by its leaf.
	bool GetApp(team_id team, LaunchFlags launch, AppRecord* record) const
	{
		const Team* found = Find(team);
		if (found == nullptr || record == nullptr)
			return false;
		record->team = team;
		record->thread = team;
		record->port = -1;
		record->launch = launch;
		record->ref = entry_ref(kTeamDevice, ino_t(team), found->leaf.c_str());
		record->signature = found->signature;
		return true;
	}

	// Only a late ask about a team just gone needs its record (a launch
	// notice handled after the quit); each one kept is memory for nothing
	// after that. Far more than quit at once.
	static constexpr size_t kMaxDeparted = 64;

private:
	static Team* In(const Map& map, team_id team)
	{
		auto found = map.find(team);
		return found != map.end() ? found->second.get() : nullptr;
	}

	Map live;
	Map departed;
	std::deque<team_id> departedOrder;   // the departed, the one gone longest first
};

}  // namespace desktop
