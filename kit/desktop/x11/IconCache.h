// Icons already worked out, one per team.
//
// A team's id is a process id or a window id, and the system hands both out
// again once they are free. Each entry remembers the team it was made for
// (the team's generation: a number no other team ever gets), so an
// application that inherits a quit one's id never shows the quit one's icon.
#pragma once

#include "Desktop.h"

#include <map>
#include <mutex>

namespace x11 {

class IconCache {
public:
	// The icon stored for this team of this generation.
	bool Find(team_id team, uint64 generation, desktop::Icon* icon)
	{
		std::lock_guard<std::mutex> guard(mutex);
		auto found = entries.find(team);
		if (found == entries.end() || found->second.generation != generation)
			return false;
		*icon = found->second.icon;
		return true;
	}
	// Replaces whatever the id held before.
	void Store(team_id team, uint64 generation, const desktop::Icon& icon)
	{
		std::lock_guard<std::mutex> guard(mutex);
		entries[team] = Entry{generation, icon};
	}
	void Forget(team_id team)
	{
		std::lock_guard<std::mutex> guard(mutex);
		entries.erase(team);
	}

private:
	struct Entry {
		uint64 generation = 0;
		desktop::Icon icon;
	};
	// A leaf: taken alone, or inside the desktop's picture mutex, never around it.
	std::mutex mutex;
	std::map<team_id, Entry> entries;
};

}  // namespace x11
