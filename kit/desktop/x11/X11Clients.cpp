// The X11 desktop's picture of the other clients: the window manager's client
// list grouped into teams, each window's title, type and state, the active
// window, kept current from their events. The calls over it are in
// X11Actions.cpp.
#include "X11Desktop.h"

#include "AppIcons.h"
#include "Properties.h"
#include "Wakeups.h"
#include "X11Internal.h"

#include <xcb/res.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <unordered_map>

namespace x11 {

namespace {

// Keeps a table of the other clients' windows, and of the teams they form, in step with the X
// server. HandleClientEvent mostly just notes in a Batch what has changed; RunBatch then reads the
// properties concerned and applies them in a fixed order, with new records held in the batch until
// CommitNew publishes them. The mutex guards the shared maps and is not held while waiting for
// these property replies, so a window is looked up again once they are in. What listeners are to
// hear is queued in the batch as deliveries.
const uint32 kTitleLongs = (kMaxTitleBytes * 4 + 3) / 4;   // room for 4-byte UTF-8 to be cut
const size_t kMaxDeparted = 256;
// Marks team ids made from a window instead of a process. Linux process ids stay far below this
// bit, so the two kinds cannot collide, and the id stays positive as a signed 32-bit number.
const team_id kLeaderTeamBit = 0x40000000;

// WM_STATE values this file compares against (0, Withdrawn, it never does).
const uint32 kWmStateNormal = 1;
const uint32 kWmStateIconic = 3;

std::string ReadLink(const std::string& path)
{
	char buffer[PATH_MAX];
	ssize_t length = readlink(path.c_str(), buffer, sizeof(buffer) - 1);
	// readlink does not terminate what it writes, so the string is built from the returned length.
	// A failure or an empty link gives an empty string.
	if (length <= 0)
		return std::string();
	return std::string(buffer, size_t(length));
}

std::string ReadSmallFile(const std::string& path)
{
	FILE* file = fopen(path.c_str(), "r");
	if (file == nullptr)
		return std::string();
	char buffer[256];
	size_t length = fread(buffer, 1, sizeof(buffer) - 1, file);
	fclose(file);
	std::string text(buffer, length);
	// Files under /proc end in a newline that is not part of the name: "bash\n" becomes "bash". At
	// most 255 bytes are read.
	while (!text.empty() && (text.back() == '\n' || text.back() == '\0'))
		text.pop_back();
	return text;
}

// A process that has ended but is not yet reaped (a zombie) counts as gone.
bool ProcessExists(int32 pid)
{
	if (pid <= 0)
		return false;
	FILE* file = fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "re");
	if (file == nullptr)
		return false;
	// The bytes are not terminated, so their number goes along to the parser. A process that ends
	// before the read simply yields a short or empty buffer.
	char buffer[512];
	size_t length = fread(buffer, 1, sizeof(buffer), file);
	fclose(file);
	return StatSaysRunning(buffer, length);
}

// The executable's leaf name: /proc/PID/exe, else the command name.
std::string ProcessLeaf(int32 pid)
{
	std::string base = "/proc/" + std::to_string(pid);
	return LeafName(ReadLink(base + "/exe"), ReadSmallFile(base + "/comm"));
}

std::string HostName()
{
	// Zeroed and offered one byte short, because gethostname need not terminate a name it had to
	// cut. On failure the result is an empty string.
	char name[256] = {};
	gethostname(name, sizeof(name) - 1);
	return name;
}

// Per new client: every request at once, replies taken afterwards.
struct Probe {
	xcb_window_t window;
	xcb_get_property_cookie_t pid, wmClass, leader, machine;
	xcb_get_window_attributes_cookie_t attributes;
	xcb_get_geometry_cookie_t geometry;
	xcb_translate_coordinates_cookie_t position;
	// Filled in only when hasRes is set, and its reply may be taken only then.
	xcb_res_query_client_ids_cookie_t res;
};

}  // namespace

bool X11Desktop::Client::OnTaskbar() const
{
	if (skipTaskbar)
		return false;
	// A dialog counts only when it names no parent through WM_TRANSIENT_FOR.
	return kind == WindowKind::kNormal || kind == WindowKind::kFullScreen
		|| (kind == WindowKind::kDialog && !dialogTransient);
}

desktop::WindowRecord X11Desktop::Client::Record() const
{
	desktop::WindowRecord record;
	record.id = int32(window);
	record.team = team;
	// The full-screen state overrides only the normal kind; a dialog made full screen is still
	// reported as a dialog.
	record.kind = fullScreen && kind == WindowKind::kNormal ? WindowKind::kFullScreen : kind;
	bool iconic = wmState == int32(kWmStateIconic);
	record.minimised = hiddenState || iconic;
	// A negative wmState means that the property is absent, and then the map state decides. Any
	// value other than Normal gives level 1, even for a mapped window.
	bool shown = wmState == int32(kWmStateNormal) || (wmState < 0 && mapped);
	record.showLevel = shown ? 0 : 1;
	record.title = !netName.empty() ? netName : wmName;
	record.left = left;
	record.top = top;
	record.right = right;
	record.bottom = bottom;
	// One bit for each workspace: number 2 gives 4, and a sticky window gets every bit. Numbers
	// from 32 up have no bit in the mask, and shifting by them would be undefined, so they give 0.
	record.workspaces = desktopNumber == 0xffffffff ? 0xffffffff
		: desktopNumber < 32 ? (1u << desktopNumber) : 0;
	return record;
}

void X11Desktop::HandleClientEvent(xcb_generic_event_t* event, Batch* batch)
{
	// The top bit marks an event sent by a client rather than by the server. It is dropped to find
	// the type, but the configure case below still reads it from the event itself.
	uint8 type = event->response_type & 0x7f;
	std::lock_guard<std::mutex> guard(mutex);
	switch (type) {
		case XCB_PROPERTY_NOTIFY: {
			auto* e = reinterpret_cast<xcb_property_notify_event_t*>(event);
			if (e->window == screen->root) {
				if (e->atom == atoms->netClientList)
					batch->clientList = true;
				else if (e->atom == atoms->netActiveWindow)
					batch->active = true;
				else if (e->atom == atoms->netSupportingWmCheck)
					batch->wmCheck = true;
				return;
			}
			// Changes to windows not in the table are dropped. Nothing is lost by it for a window
			// that joins later, since AddClients asks for its names, states and types in full.
			if (clients.count(e->window) == 0)
				return;
			if (e->atom == atoms->netWmName || e->atom == XCB_ATOM_WM_NAME)
				batch->names.insert(e->window);
			else if (e->atom == atoms->netWmState || e->atom == atoms->wmState)
				batch->states.insert(e->window);
			else if (e->atom == atoms->netWmWindowType || e->atom == XCB_ATOM_WM_TRANSIENT_FOR
				|| e->atom == atoms->netWmDesktop)
				batch->types.insert(e->window);
			return;
		}
		case XCB_DESTROY_NOTIFY: {
			auto* e = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
			if (e->window == wmCheckWindow && wmCheckWindow != 0)
				batch->wmCheck = true;
			if (clients.count(e->window) != 0)
				batch->destroyed.insert(e->window);
			return;
		}
		case XCB_MAP_NOTIFY: {
			auto* e = reinterpret_cast<xcb_map_notify_event_t*>(event);
			auto client = clients.find(e->window);
			// The same mapping can be reported twice, through the window's own selection and
			// through the root's. The window's own notice sets the flag, the root's serves the
			// stacking below.
			if (client != clients.end() && e->event == e->window)
				client->second->mapped = true;
			// A managed window appearing on top: float above it again.
			if (e->event == screen->root && !e->override_redirect
				&& FindNativeByWindow(e->window) == nullptr)
				batch->restack = true;
			return;
		}
		case XCB_UNMAP_NOTIFY: {
			auto* e = reinterpret_cast<xcb_unmap_notify_event_t*>(event);
			auto client = clients.find(e->window);
			if (client != clients.end() && e->event == e->window)
				client->second->mapped = false;
			return;
		}
		case XCB_CONFIGURE_NOTIFY: {
			auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event);
			if (e->event == screen->root) {
				if (!e->override_redirect && FindNativeByWindow(e->window) == nullptr) {
					// above_sibling is the window directly beneath the one that was configured. If
					// that is one of ours and mapped, a managed window now lies on top of it.
					Native* below = FindNativeByWindow(e->above_sibling);
					if (below != nullptr && below->mapped)
						batch->restack = true;
				}
				return;
			}
			auto client = clients.find(e->window);
			if (client == clients.end() || e->event != e->window)
				return;
			Client& c = *client->second;
			// Only a synthetic notice (ICCCM) carries root coordinates.
			if (event->response_type & 0x80) {
				c.left = e->x;
				c.top = e->y;
			}
			// A real notice gives a position relative to the parent, which may be the manager's
			// frame, so only its size is used, against the left and top already known. The edges
			// are inclusive: left 100 and width 300 give right 399.
			c.right = c.left + e->width - 1;
			c.bottom = c.top + e->height - 1;
			return;
		}
		case XCB_CIRCULATE_NOTIFY:
			batch->restack = true;
			return;
		default:
			return;
	}
}

void X11Desktop::RunBatch(Batch* batch)
{
	if (batch->wmCheck) {
		WatchWindowManager();
		bool running = WindowManagerRunning();
		// The message is printed once at most: the flag is set here and not cleared when a manager
		// appears.
		if (!running && !toldNoWindowManager) {
			toldNoWindowManager = true;
			fprintf(stderr,
				"%s: no EWMH window manager is running; waiting for one to list applications\n",
				program_invocation_short_name);
		}
	}
	// Done before the list is read: an id that was freed and then given to a new window is no
	// longer in the table, so RefreshClientList adds it as new instead of taking it for the old
	// client.
	for (xcb_window_t window : batch->destroyed)
		RemoveClient(window, batch);
	// A team's process ended: the team quits now, even if its windows linger
	// (a child holding the connection); those come back as a team of their own.
	for (int32 pid : batch->ended) {
		// The ids are collected first because RemoveClient takes the mutex itself and erases from
		// the map being walked. When the list is read again, AddClients finds the process gone and
		// derives the team from a window instead.
		std::vector<uint32> windows;
		{
			std::lock_guard<std::mutex> guard(mutex);
			auto team = teams.find(pid);
			if (team == teams.end() || team->second->pid != pid)
				continue;
			for (auto& [window, client] : clients)
				if (client->team == pid)
					windows.push_back(window);
		}
		for (uint32 window : windows)
			RemoveClient(window, batch);
		// Windows still listed come back now, as a team of their own.
		if (!windows.empty())
			batch->clientList = true;
	}
	if (batch->clientList)
		RefreshClientList(batch);
	// The order of these steps matters. Properties are filled in while new clients are still
	// private to the batch, so they are published complete. CommitNew comes before RefreshActive,
	// which looks only among published clients; a new team is thus told as launched before it is
	// told as activated.
	RefreshProperties(batch);
	CommitNew(batch);
	if (batch->active || batch->clientList)
		RefreshActive(batch);
	if (batch->pointer)
		GlobalPointer(batch);
	// A fullscreen window became active, or stopped being either.
	if ((batch->active || batch->clientList || batch->restack || !batch->states.empty())
		&& UpdateCover())
		batch->restack = true;
	// Comes last, so that one restack serves every reason gathered in the batch, including a cover
	// that changed just above.
	if (batch->restack)
		Restack();
}

void X11Desktop::CommitNew(Batch* batch)
{
	std::lock_guard<std::mutex> guard(mutex);
	for (auto& client : batch->newClients) {
		// The key is copied first, as the pointer is empty once it has been moved into the map.
		uint32 window = client->window;
		clients[window] = std::move(client);
	}
	batch->newClients.clear();
	for (auto& team : batch->newTeams) {
		team->order = ++teamCounter;
		// A team returning under an id that had quit is listed again as running, so its old record
		// must go; an id is not to be in both maps.
		departed.erase(team->team);
		Delivery launched(Delivery::kLaunched);
		launched.team = team->team;
		launched.signature = team->signature;
		batch->deliveries.push_back(launched);
		team_id id = team->team;
		// A team made from a window has pid 0 and no process to watch. It quits when its last
		// window is removed.
		if (team->pid > 0)
			wakeups->Watch(team->pid);
		teams[id] = std::move(team);
	}
	batch->newTeams.clear();
}

void X11Desktop::WatchWindowManager()
{
	Property check = TakeProperty(connection,
		AskProperty(connection, screen->root, atoms->netSupportingWmCheck, 1));
	uint32 window = check.Is(XCB_ATOM_WINDOW, 32) ? check.Longs()[0] : 0;
	// Zero stands for no check window. An unchanged one has already been subscribed to, so nothing
	// is sent again.
	if (window == wmCheckWindow)
		return;
	wmCheckWindow = window;
	// Listened to before it is read again, so an end just after is heard. The
	// mask is the one clients get, should a client name itself the check.
	uint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
	if (window != 0)
		xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
}

bool X11Desktop::WindowManagerRunning()
{
	Property check = TakeProperty(connection,
		AskProperty(connection, screen->root, atoms->netSupportingWmCheck, 1));
	if (!check.Is(XCB_ATOM_WINDOW, 32))
		return false;
	xcb_window_t window = check.Longs()[0];
	// The root property can outlive the manager that set it. A running manager's check window
	// carries the same property naming itself; a destroyed window, or an id since reused by
	// another client, fails this test.
	Property self = TakeProperty(connection,
		AskProperty(connection, window, atoms->netSupportingWmCheck, 1));
	return self.Is(XCB_ATOM_WINDOW, 32) && self.Longs()[0] == window;
}

void X11Desktop::RefreshClientList(Batch* batch)
{
	Property list = TakeProperty(connection,
		AskProperty(connection, screen->root, atoms->netClientList, kMaxClients));
	std::vector<uint32> order;
	// A missing or mistyped property leaves the order empty, so every client not already an orphan
	// goes to ForgetClients, which tells closed windows from those a departing manager merely let
	// go of.
	if (list.Is(XCB_ATOM_WINDOW, 32))
		order = ParseWindowList(list.Longs(), list.Count(), control);
	std::set<uint32> seen(order.begin(), order.end());
	std::vector<uint32> added, removed;
	{
		std::lock_guard<std::mutex> guard(mutex);
		for (uint32 window : order) {
			auto client = clients.find(window);
			if (client == clients.end())
				added.push_back(window);
			else
				client->second->orphan = false;
		}
		// Orphans are skipped, or each new list would probe them again. They stay until they are
		// destroyed, their process ends or a list names them again, which clears the flag.
		for (auto& [window, client] : clients)
			if (seen.count(window) == 0 && !client->orphan)
				removed.push_back(window);
		// An id in here need not be in clients: new ones are not yet committed, and AddClients may
		// skip some of them.
		clientOrder = order;
	}
	AddClients(added, batch);
	ForgetClients(removed, batch);
}

void X11Desktop::AddClients(const std::vector<uint32>& windows, Batch* batch)
{
	if (windows.empty())
		return;
	xcb_connection_t* c = connection;
	std::vector<Probe> probes;
	probes.reserve(windows.size());
	uint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
	for (uint32 window : windows) {
		// Listen first, so that no change between the reads and now is missed.
		xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
		Probe p;
		p.window = window;
		p.pid = AskProperty(c, window, atoms->netWmPid, 1);
		p.wmClass = AskProperty(c, window, XCB_ATOM_WM_CLASS, 128);
		p.leader = AskProperty(c, window, atoms->wmClientLeader, 1);
		p.machine = AskProperty(c, window, atoms->wmClientMachine, 64);
		p.attributes = xcb_get_window_attributes(c, window);
		p.geometry = xcb_get_geometry(c, window);
		p.position = xcb_translate_coordinates(c, window, screen->root, 0, 0);
		if (hasRes) {
			xcb_res_client_id_spec_t request{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
			p.res = xcb_res_query_client_ids(c, 1, &request);
		}
		probes.push_back(p);
	}
	std::string host = HostName();
	for (Probe& p : probes) {
		// Every reply is taken before the window can be skipped, so none is left queued in the
		// connection.
		Property pid = TakeProperty(c, p.pid);
		Property wmClass = TakeProperty(c, p.wmClass);
		Property leader = TakeProperty(c, p.leader);
		Property machine = TakeProperty(c, p.machine);
		auto attributes = TakeReply(xcb_get_window_attributes_reply, c, p.attributes);
		auto geometry = TakeReply(xcb_get_geometry_reply, c, p.geometry);
		auto position = TakeReply(xcb_translate_coordinates_reply, c, p.position);
		int32 resPid = 0;
		if (hasRes) {
			auto res = TakeReply(xcb_res_query_client_ids_reply, c, p.res);
			if (res) {
				for (xcb_res_client_id_value_iterator_t it =
						 xcb_res_query_client_ids_ids_iterator(res.reply);
					 it.rem > 0; xcb_res_client_id_value_next(&it)) {
					const auto& [id, length] = *it.data;
					(void)length;
					// The reply is a list of ids of several possible kinds, so the entry's own
					// mask is checked, and its value is read only if there is one. Without a local
					// process id resPid stays 0.
					if ((id.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0
						&& xcb_res_client_id_value_value_length(it.data) >= 1)
						resPid = int32(*xcb_res_client_id_value_value(it.data));
				}
			}
		}
		// Gone between the list and the reads: nothing to add.
		if (!attributes)
			continue;

		auto client = std::make_unique<Client>();
		client->window = p.window;
		// Events take over from this first value. A window that is mapped but has an unmapped
		// ancestor counts as mapped.
		client->mapped = attributes->map_state != XCB_MAP_STATE_UNMAPPED;
		// The geometry reply gives a position relative to the parent, so only its size is used;
		// the window's origin translated to the root gives the place on the screen. If either
		// reply fails, the edges keep their defaults.
		if (geometry && position) {
			client->left = position->dst_x;
			client->top = position->dst_y;
			client->right = client->left + geometry->width - 1;
			client->bottom = client->top + geometry->height - 1;
		}

		// The process: the server knows it (XRes); the client's own word
		// (_NET_WM_PID) only when it names a live process on this machine,
		// and never ours. A claim that fails is a team of its own, joined
		// to nobody through its leader either.
		int32 processId = resPid > 0 && ProcessExists(resPid) ? resPid : 0;
		if (processId == getpid())
			continue;   // our own windows are no application
		bool distrusted = false;
		if (processId == 0 && pid.Is(XCB_ATOM_CARDINAL, 32)) {
			std::string claimedHost(machine.bytes.begin(), machine.bytes.end());
			// A window that names no machine is passed as null rather than as an empty name, so
			// that ClaimedProcess can tell the two apart.
			int32 claimed = ClaimedProcess(pid.Longs(), pid.Count(),
				machine.Is(XCB_ATOM_ANY, 8) ? &claimedHost : nullptr, host);
			if (claimed > 0 && claimed != getpid() && ProcessExists(claimed))
				processId = claimed;
			else
				distrusted = true;
		}
		// Windows naming the same leader share a team: leader 0x2000007 gives team 0x42000007 for
		// each of them. X ids use at most 29 bits, so the mask below cuts nothing off. A failed
		// claim falls back to the window's own id.
		xcb_window_t leaderWindow = !distrusted && leader.Is(XCB_ATOM_WINDOW, 32)
			&& leader.Longs()[0] != 0 ? leader.Longs()[0] : p.window;
		team_id team = processId > 0 ? processId
			: team_id(kLeaderTeamBit | (leaderWindow & 0x3fffffff));
		client->team = team;

		std::string instance, className;
		if (wmClass.Is(XCB_ATOM_ANY, 8))
			ParseWmClass(wmClass.bytes.data(), wmClass.bytes.size(), &instance, &className);

		// The client is moved away here, so only the local copies are used from now on. It waits
		// in the batch, where RefreshProperties also looks.
		batch->newClients.push_back(std::move(client));
		bool known;
		{
			std::lock_guard<std::mutex> guard(mutex);
			known = teams.count(team) != 0;
		}
		// Two windows of one new process can arrive in the same list. The second finds the team
		// waiting in the batch, and no duplicate is made or announced.
		for (const auto& fresh : batch->newTeams)
			known = known || fresh->team == team;
		if (!known) {
			auto record = std::make_unique<Team>();
			record->team = team;
			record->pid = processId;
			record->instance = instance;
			record->className = className;
			record->leaf = processId > 0 ? ProcessLeaf(processId) : std::string();
			// The process name may be unreadable or the process unknown; then the instance, the
			// class and at last a fixed word stand in. The signature prefers the class. All of it
			// comes from the first window seen, and later windows of the team do not change it.
			if (record->leaf.empty())
				record->leaf = !instance.empty() ? instance : !className.empty() ? className
					: "unknown";
			record->signature = SignatureFromClass(!className.empty() ? className : record->leaf);
			batch->newTeams.push_back(std::move(record));
		}
		// Titles, states and types through the refresh path, which runs next.
		batch->names.insert(p.window);
		batch->states.insert(p.window);
		batch->types.insert(p.window);
	}
}

void X11Desktop::ForgetClients(const std::vector<uint32>& windows, Batch* batch)
{
	if (windows.empty())
		return;
	struct Check {
		uint32 window;
		xcb_get_window_attributes_cookie_t attributes;
		xcb_get_property_cookie_t wmState;
	};
	std::vector<Check> checks;
	for (uint32 window : windows)
		checks.push_back({window, xcb_get_window_attributes(connection, window),
			AskProperty(connection, window, atoms->wmState, 2)});
	for (Check& check : checks) {
		auto attributes = TakeReply(xcb_get_window_attributes_reply, connection, check.attributes);
		Property wmState = TakeProperty(connection, check.wmState);
		// A manager that lets go of a live window (it quit, or restarts)
		// leaves its WM_STATE; a window closed by its client loses it.
		bool letGo = attributes && wmState.Is(atoms->wmState, 32)
			&& (wmState.Longs()[0] == kWmStateNormal || wmState.Longs()[0] == kWmStateIconic);
		// An orphan stays in the table with its team, so a restarting manager does not make every
		// application appear to quit and launch again. In the other branch RemoveClient takes the
		// mutex itself, so it must not be held there.
		if (letGo) {
			std::lock_guard<std::mutex> guard(mutex);
			auto client = clients.find(check.window);
			if (client != clients.end())
				client->second->orphan = true;
		} else {
			RemoveClient(check.window, batch);
		}
	}
}

void X11Desktop::RemoveClient(uint32 window, Batch* batch)
{
	std::lock_guard<std::mutex> guard(mutex);
	auto client = clients.find(window);
	// A window may be reported gone by more than one route; the second removal finds nothing and
	// queues no second quit.
	if (client == clients.end())
		return;
	team_id team = client->second->team;
	clients.erase(client);
	clientOrder.erase(std::remove(clientOrder.begin(), clientOrder.end(), window),
		clientOrder.end());
	// The team quits only with its last window, so any other client still in it ends the work
	// here.
	for (auto& [other, record] : clients)
		if (record->team == team)
			return;
	auto found = teams.find(team);
	if (found == teams.end())
		return;
	Delivery quit(Delivery::kQuit);
	quit.team = team;
	quit.signature = found->second->signature;
	batch->deliveries.push_back(quit);
	if (found->second->pid > 0)
		wakeups->Forget(found->second->pid);
	// Keeps the records of quit teams within 256. The one dropped is the container's first, not
	// the one that quit longest ago, and its cached icon goes with it.
	if (departed.size() >= kMaxDeparted) {
		iconCache.Forget(departed.begin()->first);
		departed.erase(departed.begin());
	}
	departed[team] = std::move(found->second);
	teams.erase(found);
	// Without this reset, a team coming back under the same id would look already active to
	// RefreshActive, and its activation would not be told.
	if (activeTeam == team)
		activeTeam = -1;
}

void X11Desktop::RefreshProperties(Batch* batch)
{
	struct Ask {
		uint32 window;
		bool names, states, types;
		xcb_get_property_cookie_t netName, wmName, state, wmState, type, transient, desktopNumber;
	};
	std::vector<Ask> asks;
	// A window flagged for several reasons is asked about once, with only the groups of properties
	// that were flagged.
	std::set<uint32> windows;
	windows.insert(batch->names.begin(), batch->names.end());
	windows.insert(batch->states.begin(), batch->states.end());
	windows.insert(batch->types.begin(), batch->types.end());
	xcb_connection_t* c = connection;
	for (uint32 window : windows) {
		// Cookies of groups not asked for stay zero; the flags copied below decide which replies
		// may be taken.
		Ask a{};
		a.window = window;
		a.names = batch->names.count(window) != 0;
		a.states = batch->states.count(window) != 0;
		a.types = batch->types.count(window) != 0;
		if (a.names) {
			a.netName = AskProperty(c, window, atoms->netWmName, kTitleLongs);
			a.wmName = AskProperty(c, window, XCB_ATOM_WM_NAME, kTitleLongs);
		}
		if (a.states) {
			a.state = AskProperty(c, window, atoms->netWmState, 64);
			a.wmState = AskProperty(c, window, atoms->wmState, 2);
		}
		if (a.types) {
			a.type = AskProperty(c, window, atoms->netWmWindowType, 32);
			a.transient = AskProperty(c, window, XCB_ATOM_WM_TRANSIENT_FOR, 1);
			a.desktopNumber = AskProperty(c, window, atoms->netWmDesktop, 1);
		}
		asks.push_back(a);
	}
	for (Ask& a : asks) {
		Property netName, wmName, stateList, wmState, type, transient, desktopNumber;
		if (a.names) {
			netName = TakeProperty(c, a.netName);
			wmName = TakeProperty(c, a.wmName);
		}
		if (a.states) {
			stateList = TakeProperty(c, a.state);
			wmState = TakeProperty(c, a.wmState);
		}
		if (a.types) {
			type = TakeProperty(c, a.type);
			transient = TakeProperty(c, a.transient);
			desktopNumber = TakeProperty(c, a.desktopNumber);
		}
		std::lock_guard<std::mutex> guard(mutex);
		Client* target = nullptr;
		auto found = clients.find(a.window);
		if (found != clients.end())
			target = found->second.get();
		// A new client is not in the map yet, so the batch is searched too, and its record wins
		// over a published one with the same id.
		for (const auto& fresh : batch->newClients)
			if (fresh->window == a.window)
				target = fresh.get();
		if (target == nullptr)
			continue;
		Client& client = *target;
		if (a.names) {
			client.netName = netName.Is(atoms->utf8String, 8)
				? CleanUtf8(netName.bytes.data(), netName.bytes.size()) : std::string();
			// The STRING type is Latin-1 by X convention. Text of another 8-bit type is treated as
			// UTF-8 and cleaned. Record uses this title only when netName is empty.
			client.wmName = wmName.Is(XCB_ATOM_STRING, 8)
				? Latin1ToUtf8(wmName.bytes.data(), wmName.bytes.size())
				: wmName.Is(XCB_ATOM_ANY, 8) ? CleanUtf8(wmName.bytes.data(), wmName.bytes.size())
				: std::string();
		}
		if (a.states) {
			// A property that was removed or cannot be read clears all three flags, rather than
			// leaving the last known ones in place.
			WindowState state = {};
			if (stateList.Is(XCB_ATOM_ATOM, 32))
				state = ParseNetWmState(stateList.Longs(), stateList.Count(), stateAtoms);
			client.hiddenState = state.hidden;
			client.fullScreen = state.fullScreen;
			client.skipTaskbar = state.skipTaskbar;
			client.wmState = wmState.Is(atoms->wmState, 32)
				? ParseWmState(wmState.Longs(), wmState.Count()) : -1;
		}
		if (a.types) {
			// Settled before the kind, because ParseWindowType takes it into account, also when
			// the window declares no type at all.
			client.dialogTransient = transient.Is(XCB_ATOM_WINDOW, 32) && transient.Longs()[0] != 0;
			client.kind = type.Is(XCB_ATOM_ATOM, 32)
				? ParseWindowType(type.Longs(), type.Count(), typeAtoms, client.dialogTransient)
				: ParseWindowType(nullptr, 0, typeAtoms, client.dialogTransient);
			// Without the property the window counts as being on workspace 0, which Record turns
			// into mask 1.
			client.desktopNumber = desktopNumber.Is(XCB_ATOM_CARDINAL, 32)
				? desktopNumber.Longs()[0] : 0;
		}
	}
}

void X11Desktop::RefreshActive(Batch* batch)
{
	Property active = TakeProperty(connection,
		AskProperty(connection, screen->root, atoms->netActiveWindow, 1));
	if (!active.Is(XCB_ATOM_WINDOW, 32))
		return;
	std::lock_guard<std::mutex> guard(mutex);
	// Kept even when the window is not one of the clients; the active team then stays as it was.
	// Moving between two windows of one team updates this but queues no delivery.
	activeWindow = active.Longs()[0];
	auto client = clients.find(active.Longs()[0]);
	if (client == clients.end() || client->second->team == activeTeam)
		return;
	activeTeam = client->second->team;
	auto team = teams.find(activeTeam);
	Delivery activated(Delivery::kActivated);
	activated.team = activeTeam;
	activated.signature = team != teams.end() ? team->second->signature : std::string();
	batch->deliveries.push_back(activated);
}

}  // namespace x11
