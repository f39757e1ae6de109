// Other clients' toplevels as a window list reports them, grouped into teams
// by app id, with their icons: what the roster part keeps whatever protocol
// lists the windows (Roster.h).
//
// A toplevel counts from its first Done (before it, its title and app id are
// not known), so one that appears and closes unannounced is never a launch.
// A team launches with its first toplevel, quits with its last, and is
// activated when the activated state moves to one of its toplevels from
// another team's.
//
// Threads: the loop thread changes the table (Add, Done, Close) and reads
// the order to raise a team in; kit threads query it. One lock, a leaf,
// over all of it; icons are looked up with it released.
#pragma once

#include "Decode.h"
#include "Notices.h"
#include "TeamTable.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace freedesktop {
class AppIcons;
}

namespace wayland {

// What a window list says a toplevel is, as of its latest done.
struct ToplevelFacts {
	std::string title, appId;
	ToplevelState state;
	// What only some lists tell: the client's process (0: not told), which
	// makes the team a process rather than an app id; a window a taskbar
	// would not show; the kind; the icon theme's name for the window.
	uint32 pid = 0;
	uint64 startTime = 0;   // the process's, from /proc (0: not known)
	bool skipTaskbar = false;
	desktop::WindowKind kind = desktop::WindowKind::kNormal;
	std::string themedIcon;
	// The image the list sent for the window (a PNG), when it sent one.
	std::shared_ptr<const std::string> sentIcon;
};

class ToplevelTable {
public:
	ToplevelTable();
	~ToplevelTable();
	ToplevelTable(const ToplevelTable&) = delete;
	ToplevelTable& operator=(const ToplevelTable&) = delete;

	// The loop thread. A new toplevel, known to no one yet: its token.
	int32 Add();
	// The toplevel `token` is now `facts`; what the kit is to hear of it is
	// appended to `out`.
	void Done(int32 token, const ToplevelFacts& facts, std::vector<desktop::Delivery>* out);
	void Close(int32 token, std::vector<desktop::Delivery>* out);
	// The process `pid` ended: its team quits now, though the list may go on
	// naming its windows a while; those stay out of every team until they
	// close. False when no live team is that process.
	bool EndProcess(uint32 pid, std::vector<desktop::Delivery>* out);
	// The toplevels to activate to bring `team` to the front, the last one
	// topmost: its shown ones in the order they were last activated, else
	// the minimised one activated last.
	std::vector<int32> FrontOrder(team_id team);
	// Once the start-up picture is read: the teams of known processes in
	// the order the processes started (as the X11 desktop keeps the order
	// the applications' first windows appeared), the others after them.
	void OrderByStart();

	// Kit threads.
	std::vector<team_id> Teams();
	bool GetApp(team_id team, desktop::AppRecord* record);
	std::vector<int32> WindowTokens(team_id team);
	bool GetWindow(int32 token, desktop::WindowRecord* record);
	// A team's icon `size` pixels wide (its ref from GetApp), looked up once
	// while it is live, again for each ask once it has gone.
	bool AppIcon(const entry_ref& executable, int32 size, desktop::Icon* icon);

private:
	struct Toplevel {
		ToplevelFacts facts;
		bool announced = false;   // a done has been seen
		team_id team = -1;      // -1 once announced: its process ended
		uint64 lastActivated = 0;   // 0: never
		uint64 order = 0;
	};
	struct Team : desktop::TeamRecord {
		std::string appId;
		uint32 pid = 0;          // the process it is, when known
		uint64 startTime = 0;    // and when it started
		std::string themedIcon;  // its first toplevel's, if any
		std::string entryIcon;   // from its desktop entry, if it has one
		std::shared_ptr<const std::string> sentIcon;   // its first toplevel's, if any
		int32 toplevels = 0;
		// Looked up once, and kept while the team is live.
		std::optional<desktop::Icon> icon;
	};

	// Under the lock.
	team_id JoinTeam(const ToplevelFacts& facts, std::vector<desktop::Delivery>* out);
	bool Background(team_id team) const;
	void LeaveTeam(team_id team, std::vector<desktop::Delivery>* out);
	void Quit(team_id team, std::vector<desktop::Delivery>* out);
	void Activated(Toplevel* toplevel, std::vector<desktop::Delivery>* out);

	std::mutex mutex;
	std::map<int32, Toplevel> toplevels;   // by token
	desktop::TeamTable<Team> teams;        // and the departed, for their icons
	int32 tokenCounter = 0;
	team_id teamCounter = 0;
	uint64 orderCounter = 0;
	uint64 activationCounter = 0;
	team_id activeTeam = -1;

	// Its own locks; called with ours released.
	std::unique_ptr<freedesktop::AppIcons> icons;
};

}  // namespace wayland
