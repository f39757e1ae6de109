// The roster and window-server calls over the client roster's picture:
// teams, applications and window records, activation, icons.
#include "ClientRecords.h"

#include "AppIcons.h"
#include "Descriptors.h"
#include "HintsIcon.h"
#include "Workspaces.h"

#include <algorithm>
#include <unordered_map>

namespace x11 {

namespace {

const uint32 kMaxIconLongs = 1 << 20;
const int kIconSize = 32;

}  // namespace

std::vector<team_id> ClientRoster::Teams()
{
	std::lock_guard<std::mutex> guard(mutex);
	return teams.InOrder();
}

bool ClientRoster::GetApp(team_id team, desktop::AppRecord* record)
{
	std::lock_guard<std::mutex> guard(mutex);
	bool onTaskbar = false;
	for (auto& [window, client] : clients)
		if (client->team == team && client->OnTaskbar())
			onTaskbar = true;
	return teams.GetApp(team,
		onTaskbar ? desktop::LaunchFlags() : desktop::LaunchFlag::kBackground, record);
}

std::vector<int32> ClientRoster::WindowTokens(team_id team)
{
	std::lock_guard<std::mutex> guard(mutex);
	std::vector<int32> tokens;
	for (uint32 window : clientOrder) {
		auto client = clients.find(window);
		if (client != clients.end() && client->second->team == team)
			tokens.push_back(int32(window));
	}
	// Windows a departed manager left behind, after the listed ones.
	for (auto& [window, client] : clients)
		if (client->orphan && client->team == team
			&& std::find(clientOrder.begin(), clientOrder.end(), window) == clientOrder.end())
			tokens.push_back(int32(window));
	return tokens;
}

bool ClientRoster::GetWindow(int32 token, desktop::WindowRecord* record)
{
	std::lock_guard<std::mutex> guard(mutex);
	auto client = clients.find(uint32(token));
	if (client == clients.end() || record == nullptr)
		return false;
	*record = client->second->Record();
	return true;
}

bool ClientRoster::Activate(xcb_window_t window, uint32 time)
{
	if (!WindowManagerRunning()) {
		// Nobody to ask: do what a manager would.
		uint32 above = XCB_STACK_MODE_ABOVE;
		xcb_map_window(c, window);
		xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
		xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, time);
		return true;
	}
	// Source 2: a pager, acting for the user.
	connection.AskWindowManager(window, atoms.netActiveWindow, {2, time, 0});
	return false;
}

bool ClientRoster::BringWindowToFront(int32 id)
{
	{
		std::lock_guard<std::mutex> guard(mutex);
		if (clients.count(xcb_window_t(id)) == 0)
			return false;
	}
	// A manager refuses an activation older than its last focus change.
	uint32 time = connection.FreshTime();
	// Its round trips on the loop, as every read off it (Connection::RunOnLoop).
	connection.RunOnLoop([&] {
		ShowWorkspaceOf(c, connection.Root(), xcb_window_t(id), time,
			{atoms.netWmDesktop, atoms.netCurrentDesktop, atoms.netNumberOfDesktops});
	});
	return Activate(xcb_window_t(id), time);
}

std::vector<xcb_window_t> ClientRoster::RaiseOrder(team_id team)
{
	std::vector<xcb_window_t> members;
	std::vector<xcb_window_t> minimised;
	{
		std::lock_guard<std::mutex> guard(mutex);
		for (auto& [window, client] : clients) {
			if (client->team != team)
				continue;
			desktop::WindowRecord record = client->Record();
			(record.minimised ? minimised : members).push_back(window);
		}
	}
	if (members.empty() && minimised.empty())
		return members;
	// Bottom to top in the manager's stacking order, so they keep it.
	Property stacking = connection.Read(connection.Root(), atoms.netClientListStacking,
		kMaxClients);
	// Ranks looked up, not searched for: the list may hold 65,536 windows.
	std::unordered_map<xcb_window_t, long> ranks;
	if (stacking.Is(XCB_ATOM_WINDOW, 32)) {
		std::vector<uint32> order = ParseWindowList(stacking.Longs(), stacking.Count(), 0);
		for (size_t i = 0; i < order.size(); i++)
			ranks.emplace(order[i], long(i));
	}
	auto rank = [&](xcb_window_t window) {
		auto at = ranks.find(window);
		return at == ranks.end() ? -1L : at->second;
	};
	std::vector<xcb_window_t>& raise = members.empty() ? minimised : members;
	std::stable_sort(raise.begin(), raise.end(),
		[&](xcb_window_t a, xcb_window_t b) { return rank(a) < rank(b); });
	if (members.empty())
		raise.erase(raise.begin(), raise.end() - 1);   // all minimised: bring back the top one
	return raise;
}

bool ClientRoster::BringTeamToFront(team_id team)
{
	std::vector<xcb_window_t> raise = RaiseOrder(team);
	if (raise.empty())
		return false;
	uint32 time = connection.FreshTime();
	// Raised one by one as a pager does, then the top one activated. A
	// manager without restacking gets an activation for each instead.
	Property supported = connection.Read(connection.Root(), atoms.netSupported, 4096);
	bool restack = false;
	if (supported.Is(XCB_ATOM_ATOM, 32))
		for (size_t i = 0; i < supported.Count(); i++)
			restack = restack || supported.Longs()[i] == atoms.netRestackWindow;
	bool byHand = false;
	for (size_t i = 0; i + 1 < raise.size(); i++) {
		if (!restack) {
			byHand = Activate(raise[i], time) || byHand;
			continue;
		}
		// A pager, no sibling, to the top.
		connection.AskWindowManager(raise[i], atoms.netRestackWindow,
			{2, XCB_WINDOW_NONE, XCB_STACK_MODE_ABOVE});
	}
	return Activate(raise.back(), time) || byHand;
}

bool ClientRoster::TeamIcon(team_id team, int32 scale, desktop::Icon* icon)
{
	std::vector<std::string> names;
	std::vector<xcb_window_t> windows;
	{
		std::lock_guard<std::mutex> guard(mutex);
		const Team* record = teams.FindEvenDeparted(team);
		if (record == nullptr)
			return false;
		names = {record->className, record->instance, record->leaf};
		for (uint32 window : clientOrder) {
			auto client = clients.find(window);
			if (client != clients.end() && client->second->team == team)
				windows.push_back(window);
		}
	}
	// At the screen's scale, so that a HiDPI screen gets the larger image.
	int size = kIconSize * scale;
	if (icons->FromDesktopEntry(names, size, icon))
		return true;
	for (uint32 window : windows) {
		Property data = connection.Read(window, atoms.netWmIcon, kMaxIconLongs);
		if (data.Is(XCB_ATOM_CARDINAL, 32) && BestIcon(data.Longs(), data.Count(), size, icon))
			return true;
	}
	// Classic applications: the pixmap their WM_HINTS name.
	bool fromHints = false;
	connection.RunOnLoop([&] {
		for (uint32 window : windows)
			if (!fromHints && IconFromWmHints(c, connection.Screen(), window, size, icon))
				fromHints = true;
	});
	if (fromHints)
		return true;
	// A bare name of the theme, as some applications are installed.
	for (const std::string& name : names)
		if (icons->FromTheme(name, size, icon))
			return true;
	return false;
}

// The team's order number, which no other team ever gets (0: no such team).
uint64 ClientRoster::TeamGeneration(team_id team)
{
	std::lock_guard<std::mutex> guard(mutex);
	const Team* record = teams.FindEvenDeparted(team);
	return record != nullptr ? record->order : 0;
}

bool ClientRoster::AppIcon(const entry_ref& executable, int32 scale, desktop::Icon* icon)
{
	if (executable.device != desktop::kTeamDevice || icon == nullptr)
		return false;
	team_id team = team_id(executable.directory);
	uint64 generation = TeamGeneration(team);
	if (generation != 0 && iconCache.Find(team, generation, icon))
		return true;
	unsigned long shortfalls = freedesktop::Shortfalls();
	if (!TeamIcon(team, scale, icon))
		*icon = freedesktop::GenericIcon(kIconSize * scale);
	// A fallback for want of descriptors is not kept: the next ask looks again.
	if (generation != 0 && freedesktop::Shortfalls() == shortfalls)
		iconCache.Store(team, generation, *icon);
	return true;
}


}  // namespace x11
