// Who a new client is: its window's attributes and place, and the team it
// belongs to (its process, as the server knows it or as a trusted claim
// says, else its client leader).
#include "ClientRecords.h"

#include "Text.h"

#include <climits>
#include <cstdio>
#include <unistd.h>

namespace x11 {

namespace {

const team_id kLeaderTeamBit = 0x40000000;

std::string ReadLink(const std::string& path)
{
	char buffer[PATH_MAX];
	ssize_t length = readlink(path.c_str(), buffer, sizeof(buffer) - 1);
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
	char name[256] = {};
	gethostname(name, sizeof(name) - 1);
	return name;
}

}  // namespace

std::vector<xcb_window_t> ClientRoster::Existing(const std::vector<xcb_window_t>& windows)
{
	// One cheap request each, so that ids which are no window (an error
	// reply) cost a probe's requests only once, and are not asked again.
	std::vector<xcb_get_window_attributes_cookie_t> cookies;
	cookies.reserve(windows.size());
	for (xcb_window_t window : windows)
		cookies.push_back(xcb_get_window_attributes(c, window));
	std::vector<xcb_window_t> existing;
	for (size_t i = 0; i < windows.size(); i++) {
		if (TakeReply(xcb_get_window_attributes_reply, c, cookies[i]))
			existing.push_back(windows[i]);
		else
			sieve.Reject(windows[i]);
	}
	return existing;
}

void ClientRoster::AddClients(const std::vector<xcb_window_t>& windows, Pass* pass)
{
	if (windows.empty())
		return;
	std::vector<Probe> probes;
	probes.reserve(windows.size());
	for (xcb_window_t window : windows)
		probes.push_back(AskProbe(window));
	std::string host = HostName();
	for (Probe& probe : probes)
		AddProbed(probe, host, pass);
}

ClientRoster::Probe ClientRoster::AskProbe(xcb_window_t window)
{
	// Listen first, so that no change between the reads and now is missed.
	uint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
	xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
	Probe p{};
	p.window = window;
	p.pid = AskProperty(c, window, atoms.netWmPid, 1);
	p.wmClass = AskProperty(c, window, XCB_ATOM_WM_CLASS, 128);
	p.leader = AskProperty(c, window, atoms.wmClientLeader, 1);
	p.machine = AskProperty(c, window, atoms.wmClientMachine, 64);
	p.attributes = xcb_get_window_attributes(c, window);
	p.geometry = xcb_get_geometry(c, window);
	p.position = xcb_translate_coordinates(c, window, connection.Root(), 0, 0);
	if (connection.HasRes()) {
		xcb_res_client_id_spec_t request{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
		p.res = xcb_res_query_client_ids(c, 1, &request);
	}
	return p;
}

int32 ClientRoster::ServerPid(Probe& p)
{
	if (!connection.HasRes())
		return 0;
	auto res = TakeReply(xcb_res_query_client_ids_reply, c, p.res);
	if (!res)
		return 0;
	int32 pid = 0;
	for (xcb_res_client_id_value_iterator_t it = xcb_res_query_client_ids_ids_iterator(res.reply);
		 it.rem > 0; xcb_res_client_id_value_next(&it)) {
		if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0
			&& xcb_res_client_id_value_value_length(it.data) >= 1)
			pid = int32(*xcb_res_client_id_value_value(it.data));
	}
	return pid;
}

void ClientRoster::AddProbed(Probe& p, const std::string& host, Pass* pass)
{
	Property pid = TakeProperty(c, p.pid);
	Property wmClass = TakeProperty(c, p.wmClass);
	Property leader = TakeProperty(c, p.leader);
	Property machine = TakeProperty(c, p.machine);
	auto attributes = TakeReply(xcb_get_window_attributes_reply, c, p.attributes);
	auto geometry = TakeReply(xcb_get_geometry_reply, c, p.geometry);
	auto position = TakeReply(xcb_translate_coordinates_reply, c, p.position);
	int32 resPid = ServerPid(p);
	// Gone between the list and the reads: nothing to add.
	if (!attributes)
		return;

	// The process: the server knows it (XRes); the client's own word
	// (_NET_WM_PID) only when it names a live process on this machine,
	// and never ours. A claim that fails is a team of its own, joined
	// to nobody through its leader either.
	int32 processId = resPid > 0 && ProcessExists(resPid) ? resPid : 0;
	if (processId == getpid())
		return;   // our own windows are no application
	bool distrusted = false;
	if (processId == 0 && pid.Is(XCB_ATOM_CARDINAL, 32)) {
		std::string claimedHost(machine.bytes.begin(), machine.bytes.end());
		int32 claimed = ClaimedProcess(pid.Longs(), pid.Count(),
			machine.Is(XCB_ATOM_ANY, 8) ? &claimedHost : nullptr, host);
		if (claimed > 0 && claimed != getpid() && ProcessExists(claimed))
			processId = claimed;
		else
			distrusted = true;
	}
	xcb_window_t leaderWindow = !distrusted && leader.Is(XCB_ATOM_WINDOW, 32)
		&& leader.Longs()[0] != 0 ? leader.Longs()[0] : p.window;
	team_id team = processId > 0 ? processId
		: team_id(kLeaderTeamBit | (leaderWindow & 0x3fffffff));

	auto client = std::make_unique<Client>();
	client->window = p.window;
	client->team = team;
	client->mapped = attributes->map_state != XCB_MAP_STATE_UNMAPPED;
	if (geometry && position) {
		client->left = position->dst_x;
		client->top = position->dst_y;
		client->right = client->left + geometry->width - 1;
		client->bottom = client->top + geometry->height - 1;
	}
	freshClients.push_back(std::move(client));
	if (!TeamKnown(team))
		freshTeams.push_back(NewTeam(team, processId, wmClass));
	// Its properties through the table, read next in this pass.
	pass->properties[p.window] |= AllRows();
}

bool ClientRoster::TeamKnown(team_id team)
{
	for (const auto& fresh : freshTeams)
		if (fresh->team == team)
			return true;
	std::lock_guard<std::mutex> guard(mutex);
	return teams.Find(team) != nullptr;
}

std::unique_ptr<ClientRoster::Team> ClientRoster::NewTeam(team_id team, int32 pid,
	const Property& wmClass)
{
	auto record = std::make_unique<Team>();
	record->team = team;
	record->pid = pid;
	if (wmClass.Is(XCB_ATOM_ANY, 8))
		ParseWmClass(wmClass.bytes.data(), wmClass.bytes.size(), &record->instance,
			&record->className);
	const std::string& instance = record->instance;
	const std::string& className = record->className;
	record->leaf = pid > 0 ? ProcessLeaf(pid) : std::string();
	if (record->leaf.empty())
		record->leaf = !instance.empty() ? instance : !className.empty() ? className : "unknown";
	record->signature = desktop::SignatureFromClass(!className.empty() ? className : record->leaf);
	return record;
}

}  // namespace x11
