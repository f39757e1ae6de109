// The other clients on X: the window manager's client list grouped into
// teams (one per process, or per client leader when no process is known),
// each window's title, type and state, the active window; the roster and
// window-server calls over that picture (activation, icons).
//
// What a client property means is one row of a table (ClientProperties.cpp):
// the atom, how much of it to read, and a function that decodes it into the
// client's record. A property change marks the row for its window; the loop
// reads every marked row of a pass once. The root's properties that matter
// are a table too, from atom to the work they start.
//
// Threads: only the loop thread (and the set-up before it) changes the
// picture, through HandleEvent and Run. Kit threads read it (Teams, GetApp,
// WindowTokens, GetWindow) with no round trip, and act on it (BringTo...,
// AppIcon) with round trips of their own. One lock over the picture, a leaf:
// never held while a sink runs or while waiting for a reply (the icon cache's
// own lock may be taken inside it). Everything another client sets is
// untrusted: decoded by Properties.h, whatever it holds.
#pragma once

#include "ClientSieve.h"
#include "Connection.h"
#include "Desktop.h"
#include "IconCache.h"
#include "Pass.h"
#include "Properties.h"
#include "TeamTable.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace freedesktop {
class AppIcons;
}

namespace x11 {

class ClientRoster {
public:
	explicit ClientRoster(Connection& connection);
	~ClientRoster();
	ClientRoster(const ClientRoster&) = delete;
	ClientRoster& operator=(const ClientRoster&) = delete;

	// Kit threads: the picture.
	std::vector<team_id> Teams();
	bool GetApp(team_id team, desktop::AppRecord* record);
	std::vector<int32> WindowTokens(team_id team);
	bool GetWindow(int32 token, desktop::WindowRecord* record);
	// Kit threads: actions. True when no manager runs and windows were
	// raised by hand, so that ours must float above them again. The caller
	// flushes.
	bool BringWindowToFront(int32 id);
	bool BringTeamToFront(team_id team);
	// At `scale` times the kit's icon size, for a HiDPI screen.
	bool AppIcon(const entry_ref& executable, int32 scale, desktop::Icon* icon);

	// The loop thread: notes what an event changed, for Run.
	void HandleEvent(const xcb_generic_event_t* event, Pass* pass);
	// The loop thread: does the pass's work; what the kit is to be told
	// goes into its deliveries.
	void Run(Pass* pass);
	// The active window when it is full screen, else 0.
	xcb_window_t FullscreenActive();

	// The records, in ClientRecords.h: for the roster's own files.
	struct Client;
	struct Team;
	struct Probe;
	struct Row;
	struct RootRow;

private:
	// ClientRoster.cpp: the list and the teams.
	void WatchWindowManager();
	bool WindowManagerRunning();
	void EndProcesses(const std::vector<int32>& ended, Pass* pass);
	void RefreshClientList(Pass* pass);
	void ForgetClients(const std::vector<xcb_window_t>& windows, Pass* pass);
	void RemoveClient(xcb_window_t window, Pass* pass);
	void CommitNew(Pass* pass);
	void RefreshActive(Pass* pass);
	void HandleProperty(const xcb_property_notify_event_t* event, Pass* pass);
	void HandleStructure(const xcb_generic_event_t* event);

	// ClientProbe.cpp: who a new client is.
	std::vector<xcb_window_t> Existing(const std::vector<xcb_window_t>& windows);
	void AddClients(const std::vector<xcb_window_t>& windows, Pass* pass);
	Probe AskProbe(xcb_window_t window);
	void AddProbed(Probe& probe, const std::string& host, Pass* pass);
	int32 ServerPid(Probe& probe);
	bool TeamKnown(team_id team);
	std::unique_ptr<Team> NewTeam(team_id team, int32 pid, const Property& wmClass);

	// ClientProperties.cpp: the table and its reads.
	static const std::vector<Row>& Rows();
	static const std::vector<RootRow>& RootRows();
	static uint32 AllRows();
	void RefreshProperties(Pass* pass);
	Client* Target(xcb_window_t window);

	// RosterActions.cpp.
	bool Activate(xcb_window_t window, uint32 time);
	bool TeamIcon(team_id team, int32 scale, desktop::Icon* icon);
	uint64 TeamGeneration(team_id team);
	std::vector<xcb_window_t> RaiseOrder(team_id team);

	Connection& connection;
	xcb_connection_t* c;
	const Atoms& atoms;
	// The atoms of the states and window types read, set once at the start.
	StateAtoms stateAtoms;
	std::vector<TypeAtom> typeAtoms;
	std::vector<xcb_atom_t> rowAtoms;   // Rows()' atoms, interned

	std::mutex mutex;
	std::map<xcb_window_t, std::unique_ptr<Client>> clients;
	std::vector<xcb_window_t> clientOrder;   // the last client list
	desktop::TeamTable<Team> teams;   // and the departed, for their icons
	uint64 teamCounter = 0;
	team_id activeTeam = -1;
	xcb_window_t activeWindow = 0;

	// The loop's alone. Clients and teams found in a pass, shown to queries
	// only once their properties are read.
	std::vector<std::unique_ptr<Client>> freshClients;
	std::vector<std::unique_ptr<Team>> freshTeams;
	bool toldNoWindowManager = false;
	// The listed ids worth asking about; set when some wait for the next pass.
	ClientSieve sieve;
	bool listPending = false;
	// The list last gone through, and whether what it led to has changed
	// since (a client removed, a window made, ids left for a later pass).
	Property lastList;
	bool listChanged = true;
	// The manager's check window, watched for its end: a manager that dies
	// leaves the root's property behind.
	xcb_window_t wmCheckWindow = 0;

	std::unique_ptr<freedesktop::AppIcons> icons;
	IconCache iconCache;
};

}  // namespace x11
