// Icons already worked out, one per team.
//
// A team's id is a process id or a window id, and the system hands both out
// again once they are free. Each entry remembers the team it was made for
// (the team's generation: a number no other team ever gets), so an
// application that inherits a quit one's id never shows the quit one's icon.
// Only the most recently used are kept: every team that ever ran would pile
// up, and a team asked about again is looked up again.
#pragma once

#include "Desktop.h"
#include "RecentCache.h"

#include <mutex>

namespace x11 {

class IconCache {
public:
	// Room for more teams than a dock shows at once, and the last few gone.
	static constexpr size_t kMaxIcons = 64;

	// The icon stored for this team of this generation.
	bool Find(team_id team, uint64 generation, desktop::Icon* icon)
	{
		std::lock_guard<std::mutex> guard(mutex);
		const Entry* found = entries.Find(team);
		if (found == nullptr || found->generation != generation)
			return false;
		*icon = found->icon;
		return true;
	}
	// Replaces whatever the id held before.
	void Store(team_id team, uint64 generation, const desktop::Icon& icon)
	{
		std::lock_guard<std::mutex> guard(mutex);
		entries.Store(team, Entry{generation, icon});
	}
	void Forget(team_id team)
	{
		std::lock_guard<std::mutex> guard(mutex);
		entries.Forget(team);
	}

private:
	struct Entry {
		uint64 generation = 0;
		desktop::Icon icon;
	};
	// A leaf: taken alone, or inside the desktop's picture mutex, never around it.
	std::mutex mutex;
	desktop::RecentCache<team_id, Entry> entries{kMaxIcons};
};

}  // namespace x11
