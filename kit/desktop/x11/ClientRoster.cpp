// The client roster's picture (see ClientRoster.h): the client list and the
// teams, kept current from the loop's events. New clients are probed in
// ClientProbe.cpp, their properties read through the table in
// ClientProperties.cpp; the calls over the picture are in RosterActions.cpp.
#include "ClientRoster.h"

#include "AppIcons.h"
#include "ClientRecords.h"

#include <algorithm>
#include <cstdio>

namespace x11 {

bool ClientRoster::Client::OnTaskbar() const
{
	if (skipTaskbar)
		return false;
	return kind == WindowKind::kNormal || kind == WindowKind::kFullScreen
		|| (kind == WindowKind::kDialog && !dialogTransient);
}

desktop::WindowRecord ClientRoster::Client::Record() const
{
	desktop::WindowRecord record;
	record.id = int32(window);
	record.team = team;
	record.kind = fullScreen && kind == WindowKind::kNormal ? WindowKind::kFullScreen : kind;
	bool iconic = wmState == int32(kWmStateIconic);
	record.minimised = hiddenState || iconic;
	bool shown = wmState == int32(kWmStateNormal) || (wmState < 0 && mapped);
	record.showLevel = shown ? 0 : 1;
	record.title = !netName.empty() ? netName : wmName;
	record.left = left;
	record.top = top;
	record.right = right;
	record.bottom = bottom;
	record.workspaces = desktopNumber == 0xffffffff ? 0xffffffff
		: desktopNumber < 32 ? (1u << desktopNumber) : 0;
	return record;
}

ClientRoster::ClientRoster(Connection& connection)
	: connection(connection), c(connection.Get()), atoms(connection.Names()),
	  icons(std::make_unique<freedesktop::AppIcons>(freedesktop::IconTheme::FromEnvironment()))
{
	stateAtoms = {atoms.stateHidden, atoms.stateFullscreen, atoms.stateSkipTaskbar};
	// Kinds of window the taskbar leaves out, and dialogs, which it may not.
	typeAtoms = {
		{atoms.typeNormal, WindowKind::kNormal}, {atoms.typeDialog, WindowKind::kDialog},
		{atoms.typeUtility, WindowKind::kUtility}, {atoms.typeToolbar, WindowKind::kUtility},
		{atoms.typeMenu, WindowKind::kMenu}, {atoms.typeDropdownMenu, WindowKind::kMenu},
		{atoms.typePopupMenu, WindowKind::kMenu}, {atoms.typeTooltip, WindowKind::kMenu},
		{atoms.typeCombo, WindowKind::kMenu}, {atoms.typeDnd, WindowKind::kMenu},
		{atoms.typeSplash, WindowKind::kSplash}, {atoms.typeNotification, WindowKind::kNotification},
		{atoms.typeDock, WindowKind::kDock}, {atoms.typeDesktop, WindowKind::kDock},
	};
	for (const Row& row : Rows())
		rowAtoms.push_back(row.Atom(atoms));
}

ClientRoster::~ClientRoster() = default;

void ClientRoster::HandleEvent(const xcb_generic_event_t* event, Pass* pass)
{
	connection.Loop().AssertOnLoop("ClientRoster::HandleEvent");
	switch (event->response_type & 0x7f) {
		case XCB_PROPERTY_NOTIFY:
			HandleProperty(reinterpret_cast<const xcb_property_notify_event_t*>(event), pass);
			return;
		case XCB_DESTROY_NOTIFY: {
			auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
			if (e->window == wmCheckWindow && wmCheckWindow != 0)
				pass->wmCheck = true;
			sieve.Destroyed(e->window);
			std::lock_guard<std::mutex> guard(mutex);
			if (clients.count(e->window) != 0)
				pass->destroyed.insert(e->window);
			return;
		}
		case XCB_CREATE_NOTIFY:
			sieve.Created(reinterpret_cast<const xcb_create_notify_event_t*>(event)->window);
			listChanged = true;
			return;
		case XCB_MAP_NOTIFY:
		case XCB_UNMAP_NOTIFY:
		case XCB_CONFIGURE_NOTIFY:
			HandleStructure(event);
			return;
		default:
			return;
	}
}

void ClientRoster::HandleProperty(const xcb_property_notify_event_t* e, Pass* pass)
{
	if (e->window == connection.Root()) {
		for (const RootRow& row : RootRows())
			if (e->atom == atoms.*row.atom)
				pass->*row.work = true;
		return;
	}
	{
		std::lock_guard<std::mutex> guard(mutex);
		if (clients.count(e->window) == 0)
			return;
	}
	for (size_t i = 0; i < rowAtoms.size(); i++) {
		if (e->atom != rowAtoms[i])
			continue;
		pass->properties[e->window] |= 1u << i;
		pass->cover = pass->cover || Rows()[i].cover;
	}
}

void ClientRoster::HandleStructure(const xcb_generic_event_t* event)
{
	// Notices a client's own window gets (its structure mask); those on the
	// root are about stacking, the window host's.
	uint8 type = event->response_type & 0x7f;
	auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
	// Map, unmap and configure notices share this layout up to the window.
	if (e->event != e->window)
		return;
	std::lock_guard<std::mutex> guard(mutex);
	auto client = clients.find(e->window);
	if (client == clients.end())
		return;
	Client& record = *client->second;
	if (type == XCB_MAP_NOTIFY || type == XCB_UNMAP_NOTIFY) {
		record.mapped = type == XCB_MAP_NOTIFY;
		return;
	}
	auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
	// Only a synthetic notice (ICCCM) carries root coordinates.
	if (event->response_type & 0x80) {
		record.left = configure->x;
		record.top = configure->y;
	}
	record.right = record.left + configure->width - 1;
	record.bottom = record.top + configure->height - 1;
}

void ClientRoster::Run(Pass* pass)
{
	connection.Loop().AssertOnLoop("ClientRoster::Run");
	if (pass->wmCheck) {
		WatchWindowManager();
		bool running = WindowManagerRunning();
		if (!running && !toldNoWindowManager) {
			toldNoWindowManager = true;
			fprintf(stderr,
				"%s: no EWMH window manager is running; waiting for one to list applications\n",
				program_invocation_short_name);
		}
	}
	for (xcb_window_t window : pass->destroyed)
		RemoveClient(window, pass);
	EndProcesses(pass->ended, pass);
	if (pass->clientList || listPending)
		RefreshClientList(pass);
	RefreshProperties(pass);
	CommitNew(pass);
	if (pass->active || pass->clientList)
		RefreshActive(pass);
}

void ClientRoster::EndProcesses(const std::vector<int32>& ended, Pass* pass)
{
	// A team's process ended: the team quits now, even if its windows linger
	// (a child holding the connection); those come back as a team of their own.
	for (int32 pid : ended) {
		std::vector<xcb_window_t> windows;
		{
			std::lock_guard<std::mutex> guard(mutex);
			const Team* team = teams.Find(pid);
			if (team == nullptr || team->pid != pid)
				continue;
			for (auto& [window, client] : clients)
				if (client->team == pid)
					windows.push_back(window);
		}
		for (xcb_window_t window : windows)
			RemoveClient(window, pass);
		// Windows still listed come back now, as a team of their own.
		if (!windows.empty())
			pass->clientList = true;
	}
}

void ClientRoster::CommitNew(Pass* pass)
{
	std::lock_guard<std::mutex> guard(mutex);
	for (auto& client : freshClients) {
		xcb_window_t window = client->window;
		clients[window] = std::move(client);
	}
	freshClients.clear();
	for (auto& team : freshTeams) {
		team->order = ++teamCounter;
		Delivery launched(Delivery::kLaunched);
		launched.team = team->team;
		launched.signature = team->signature;
		pass->deliveries.push_back(launched);
		if (team->pid > 0)
			connection.Loop().WatchProcess(team->pid);
		teams.Launch(std::move(team));
	}
	freshTeams.clear();
}

void ClientRoster::WatchWindowManager()
{
	Property check = connection.Read(connection.Root(), atoms.netSupportingWmCheck, 1);
	xcb_window_t window = check.Is(XCB_ATOM_WINDOW, 32) ? check.Longs()[0] : 0;
	if (window == wmCheckWindow)
		return;
	wmCheckWindow = window;
	// Listened to before it is read again, so an end just after is heard. The
	// mask is the one clients get, should a client name itself the check.
	uint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
	if (window != 0)
		xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
}

bool ClientRoster::WindowManagerRunning()
{
	Property check = connection.Read(connection.Root(), atoms.netSupportingWmCheck, 1);
	if (!check.Is(XCB_ATOM_WINDOW, 32))
		return false;
	xcb_window_t window = check.Longs()[0];
	Property self = connection.Read(window, atoms.netSupportingWmCheck, 1);
	return self.Is(XCB_ATOM_WINDOW, 32) && self.Longs()[0] == window;
}

void ClientRoster::RefreshClientList(Pass* pass)
{
	listPending = false;
	Property list = connection.Read(connection.Root(), atoms.netClientList, kMaxClients);
	// The same list again, with no client gone and no window made since:
	// nothing to do (a storm of one list rewritten costs its read).
	bool same = list.type == lastList.type && list.format == lastList.format
		&& list.bytes == lastList.bytes;
	if (same && !listChanged)
		return;
	std::vector<xcb_window_t> order;
	if (list.Is(XCB_ATOM_WINDOW, 32))
		order = ParseWindowList(list.Longs(), list.Count(), connection.Control());
	std::vector<xcb_window_t> unknown, removed;
	{
		std::lock_guard<std::mutex> guard(mutex);
		std::set<xcb_window_t> listed;
		for (xcb_window_t window : order) {
			auto client = clients.find(window);
			if (client == clients.end()) {
				unknown.push_back(window);
				continue;
			}
			client->second->orphan = false;
			listed.insert(window);
		}
		for (auto& [window, client] : clients)
			if (listed.count(window) == 0 && !client->orphan)
				removed.push_back(window);
	}
	// A list of bogus ids costs one pass its budget, and nothing once they
	// are known; the rest of it waits for the next pass, which comes at once.
	// Ids no client can have made cost no budget at all.
	RejectOutsideClients(unknown);
	bool more = false;
	std::vector<xcb_window_t> asked = sieve.Pick(unknown, &more);
	if (more) {
		listPending = true;
		connection.Loop().Wake();
	}
	lastList = std::move(list);
	listChanged = more;
	{
		// The order keeps what can be a client, so that queries do not
		// walk the bogus ids.
		std::set<xcb_window_t> maybe(asked.begin(), asked.end());
		std::lock_guard<std::mutex> guard(mutex);
		clientOrder.clear();
		for (xcb_window_t window : order)
			if (clients.count(window) != 0 || maybe.count(window) != 0)
				clientOrder.push_back(window);
	}
	AddClients(Existing(asked), pass);
	ForgetClients(removed, pass);
}

void ClientRoster::ForgetClients(const std::vector<xcb_window_t>& windows, Pass* pass)
{
	struct Check {
		xcb_window_t window;
		xcb_get_window_attributes_cookie_t attributes;
		xcb_get_property_cookie_t wmState;
	};
	std::vector<Check> checks;
	for (xcb_window_t window : windows)
		checks.push_back({window, xcb_get_window_attributes(c, window),
			AskProperty(c, window, atoms.wmState, 2)});
	for (Check& check : checks) {
		auto attributes = TakeReply(xcb_get_window_attributes_reply, c, check.attributes);
		Property wmState = TakeProperty(c, check.wmState);
		// A manager that lets go of a live window (it quit, or restarts)
		// leaves its WM_STATE; a window closed by its client loses it.
		bool letGo = attributes && wmState.Is(atoms.wmState, 32)
			&& (wmState.Longs()[0] == kWmStateNormal || wmState.Longs()[0] == kWmStateIconic);
		if (!letGo) {
			RemoveClient(check.window, pass);
			continue;
		}
		std::lock_guard<std::mutex> guard(mutex);
		auto client = clients.find(check.window);
		if (client != clients.end())
			client->second->orphan = true;
	}
}

void ClientRoster::RemoveClient(xcb_window_t window, Pass* pass)
{
	std::lock_guard<std::mutex> guard(mutex);
	auto client = clients.find(window);
	if (client == clients.end())
		return;
	team_id team = client->second->team;
	clients.erase(client);
	listChanged = true;   // still listed, it may come back
	clientOrder.erase(std::remove(clientOrder.begin(), clientOrder.end(), window),
		clientOrder.end());
	for (auto& [other, record] : clients)
		if (record->team == team)
			return;
	const Team* found = teams.Find(team);
	if (found == nullptr)
		return;
	Delivery quit(Delivery::kQuit);
	quit.team = team;
	quit.signature = found->signature;
	pass->deliveries.push_back(quit);
	if (found->pid > 0)
		connection.Loop().ForgetProcess(found->pid);
	team_id dropped = teams.Depart(team);
	if (dropped >= 0)
		iconCache.Forget(dropped);
	if (activeTeam == team)
		activeTeam = -1;
}

void ClientRoster::RefreshActive(Pass* pass)
{
	Property active = connection.Read(connection.Root(), atoms.netActiveWindow, 1);
	if (!active.Is(XCB_ATOM_WINDOW, 32))
		return;
	std::lock_guard<std::mutex> guard(mutex);
	activeWindow = active.Longs()[0];
	auto client = clients.find(active.Longs()[0]);
	if (client == clients.end() || client->second->team == activeTeam)
		return;
	activeTeam = client->second->team;
	Delivery activated(Delivery::kActivated);
	activated.team = activeTeam;
	activated.signature = teams.SignatureOf(activeTeam);
	pass->deliveries.push_back(activated);
}

xcb_window_t ClientRoster::FullscreenActive()
{
	std::lock_guard<std::mutex> guard(mutex);
	auto client = clients.find(activeWindow);
	return client != clients.end() && client->second->fullScreen ? activeWindow : 0;
}

}  // namespace x11
