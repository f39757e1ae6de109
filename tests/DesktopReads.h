// What tests read back from a desktop through the seam, by the names they
// know: a team by its signature, a team's window titles.
#pragma once

#include "Desktop.h"

#include <string>
#include <vector>

namespace reads {

// The team whose signature is `signature`, or -1.
inline team_id TeamOf(desktop::Desktop& desk, const std::string& signature)
{
	for (team_id team : desk.Teams()) {
		desktop::AppRecord record;
		if (desk.GetApp(team, &record) && record.signature == signature)
			return team;
	}
	return -1;
}

// The titles of the team's windows that have records, in token order.
inline std::vector<std::string> Titles(desktop::Desktop& desk, team_id team)
{
	std::vector<std::string> titles;
	for (int32 token : desk.WindowTokens(team)) {
		desktop::WindowRecord record;
		if (desk.GetWindow(token, &record))
			titles.push_back(record.title);
	}
	return titles;
}

}  // namespace reads
