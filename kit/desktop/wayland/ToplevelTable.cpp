// Toplevels, their teams and icons, whichever window list reports them.
#include "ToplevelTable.h"

#include "AppIcons.h"
#include "WaylandDesktop.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace wayland {

namespace {

// Teams are numbered apart from any process id the kit may see.
const team_id kFirstTeam = 0x20000000;

using desktop::Delivery;

}  // namespace

ToplevelTable::ToplevelTable()
	: icons(std::make_unique<freedesktop::AppIcons>(freedesktop::IconTheme::FromEnvironment()))
{
}

ToplevelTable::~ToplevelTable() = default;

int32 ToplevelTable::Add()
{
	std::lock_guard<std::mutex> guard(mutex);
	int32 token = ++tokenCounter;
	toplevels[token].order = ++orderCounter;
	return token;
}

void ToplevelTable::Done(int32 token, const ToplevelFacts& facts, std::vector<Delivery>* out)
{
	std::lock_guard<std::mutex> guard(mutex);
	auto found = toplevels.find(token);
	if (found == toplevels.end())
		return;
	Toplevel* t = &found->second;
	if (t->announced && t->team < 0) {
		// Its process has ended; whatever it still says joins no team.
		t->facts = facts;
		return;
	}
	bool wasActive = t->announced && t->facts.state.activated;
	bool joins =
		!t->announced || t->facts.appId != facts.appId || t->facts.pid != facts.pid;
	t->facts = facts;
	if (joins) {
		team_id before = t->team;
		// Joined first, so that a toplevel moving within a one-toplevel team
		// of the same name is no quit and relaunch.
		t->team = JoinTeam(facts, out);
		if (t->announced)
			LeaveTeam(before, out);
		t->announced = true;
	}
	if (t->facts.state.activated && !wasActive)
		Activated(t, out);
}

void ToplevelTable::Activated(Toplevel* t, std::vector<Delivery>* out)
{
	t->lastActivated = ++activationCounter;
	if (activeTeam == t->team)
		return;
	activeTeam = t->team;
	Delivery d(Delivery::kActivated);
	d.team = t->team;
	d.signature = teams.SignatureOf(t->team);
	out->push_back(d);
}

void ToplevelTable::Close(int32 token, std::vector<Delivery>* out)
{
	std::lock_guard<std::mutex> guard(mutex);
	auto found = toplevels.find(token);
	if (found == toplevels.end())
		return;
	if (found->second.announced)
		LeaveTeam(found->second.team, out);
	toplevels.erase(found);
}

// A team is a process where the list tells the process, as on X11 (two
// windows of one process are one team, two processes of one app id two),
// else an app id.
team_id ToplevelTable::JoinTeam(const ToplevelFacts& facts, std::vector<Delivery>* out)
{
	const std::string& appId = facts.appId;
	for (auto& [id, team] : teams.Live())
		if (facts.pid != 0 ? team->pid == facts.pid : team->pid == 0 && team->appId == appId) {
			team->toplevels++;
			return id;
		}
	auto team = std::make_unique<Team>();
	team->team = kFirstTeam + ++teamCounter;
	team->appId = appId;
	team->pid = facts.pid;
	team->startTime = facts.startTime;
	team->themedIcon = facts.themedIcon;
	team->sentIcon = facts.sentIcon;
	team->signature = SignatureFromAppId(appId);
	freedesktop::DesktopEntry entry;
	if (freedesktop::FindDesktopEntry(appId, &entry)) {
		team->entryIcon = entry.icon;
		team->leaf = TeamLeaf(entry.executable, appId);
	} else {
		team->leaf = TeamLeaf(std::string(), appId);
	}
	team->order = ++orderCounter;
	team->toplevels = 1;
	Delivery d(Delivery::kLaunched);
	d.team = team->team;
	d.signature = team->signature;
	out->push_back(d);
	team_id id = team->team;
	teams.Launch(std::move(team));
	return id;
}

bool ToplevelTable::EndProcess(uint32 pid, std::vector<Delivery>* out)
{
	std::lock_guard<std::mutex> guard(mutex);
	if (pid == 0)
		return false;
	team_id id = -1;
	for (auto& [teamId, team] : teams.Live())
		if (team->pid == pid)
			id = teamId;
	if (id < 0)
		return false;
	for (auto& [token, t] : toplevels)
		if (t.announced && t.team == id)
			t.team = -1;
	Quit(id, out);
	return true;
}

void ToplevelTable::LeaveTeam(team_id id, std::vector<Delivery>* out)
{
	Team* found = teams.Find(id);
	if (found == nullptr || --found->toplevels > 0)
		return;
	Quit(id, out);
}

void ToplevelTable::Quit(team_id id, std::vector<Delivery>* out)
{
	// Launched and gone in one batch, before anyone was told: no trace, as on
	// X11. Mir lists a client's own layer surfaces so, and every quit notice
	// slides the dock in.
	auto launched = std::find_if(out->begin(), out->end(),
		[&](const Delivery& e) { return e.kind == Delivery::kLaunched && e.team == id; });
	if (launched != out->end()) {
		out->erase(std::remove_if(launched, out->end(),
					   [&](const Delivery& e) { return e.team == id; }),
			out->end());
	} else {
		Delivery d(Delivery::kQuit);
		d.team = id;
		d.signature = teams.SignatureOf(id);
		out->push_back(d);
	}
	if (activeTeam == id)
		activeTeam = -1;
	// A departed team's icon is asked for again seldom, and is found again
	// from its record: 256 departed teams' pixels would be kept for nothing.
	if (Team* record = teams.Find(id))
		record->icon.reset();
	teams.Depart(id);
}

std::vector<int32> ToplevelTable::FrontOrder(team_id team)
{
	std::lock_guard<std::mutex> guard(mutex);
	std::vector<std::pair<const Toplevel*, int32>> shown, minimised;
	for (auto& [token, t] : toplevels)
		if (t.announced && t.team == team)
			(t.facts.state.minimised ? minimised : shown).push_back({&t, token});
	auto& raise = shown.empty() ? minimised : shown;
	// In the order they were last activated, the most recent last: the
	// compositor keeps no order we could read.
	std::stable_sort(raise.begin(), raise.end(), [](const auto& a, const auto& b) {
		return a.first->lastActivated != b.first->lastActivated
			? a.first->lastActivated < b.first->lastActivated
			: a.first->order < b.first->order;
	});
	if (shown.empty() && !raise.empty())
		raise.erase(raise.begin(), raise.end() - 1);   // all minimised: the latest back
	std::vector<int32> tokens;
	for (const auto& [t, token] : raise)
		tokens.push_back(token);
	return tokens;
}

void ToplevelTable::OrderByStart()
{
	std::lock_guard<std::mutex> guard(mutex);
	std::vector<Team*> live;
	for (auto& [id, team] : teams.Live())
		live.push_back(team.get());
	std::vector<uint64> slots;
	for (const Team* t : live)
		slots.push_back(t->order);
	std::sort(slots.begin(), slots.end());
	std::stable_sort(live.begin(), live.end(), [](const Team* a, const Team* b) {
		uint64 ta = a->startTime != 0 ? a->startTime : UINT64_MAX;
		uint64 tb = b->startTime != 0 ? b->startTime : UINT64_MAX;
		return ta != tb ? ta < tb : a->order < b->order;
	});
	// The same order numbers, handed out again: later teams still come after.
	for (size_t i = 0; i < live.size(); i++)
		live[i]->order = slots[i];
}

std::vector<team_id> ToplevelTable::Teams()
{
	std::lock_guard<std::mutex> guard(mutex);
	return teams.InOrder();
}

bool ToplevelTable::GetApp(team_id team, desktop::AppRecord* record)
{
	std::lock_guard<std::mutex> guard(mutex);
	desktop::LaunchFlags flags;
	if (Background(team))
		flags = desktop::LaunchFlag::kBackground;
	return teams.GetApp(team, flags, record);
}

// A team all of whose toplevels a taskbar would leave out, as on X11.
bool ToplevelTable::Background(team_id team) const
{
	bool any = false;
	for (const auto& [token, t] : toplevels) {
		if (!t.announced || t.team != team)
			continue;
		if (!t.facts.skipTaskbar)
			return false;
		any = true;
	}
	return any;
}

std::vector<int32> ToplevelTable::WindowTokens(team_id team)
{
	std::lock_guard<std::mutex> guard(mutex);
	std::vector<int32> tokens;
	for (auto& [token, t] : toplevels)
		if (t.announced && t.team == team)
			tokens.push_back(token);
	// Tokens grow with announcement order, as the map keeps them.
	return tokens;
}

bool ToplevelTable::GetWindow(int32 token, desktop::WindowRecord* record)
{
	if (record == nullptr)
		return false;
	std::lock_guard<std::mutex> guard(mutex);
	auto found = toplevels.find(token);
	if (found == toplevels.end() || !found->second.announced)
		return false;
	const Toplevel& t = found->second;
	*record = desktop::WindowRecord();
	record->id = token;
	record->team = t.team;
	record->kind = t.facts.kind;
	record->showLevel = 0;
	record->minimised = t.facts.state.minimised;
	record->title = t.facts.title;
	record->workspaces = 1;
	return true;
}

bool ToplevelTable::AppIcon(const entry_ref& executable, int32 size, desktop::Icon* icon)
{
	if (executable.device != desktop::kTeamDevice || icon == nullptr)
		return false;
	team_id team = team_id(executable.directory);
	std::string appId, leaf, entryIcon, themedIcon;
	std::shared_ptr<const std::string> sentIcon;
	{
		std::lock_guard<std::mutex> guard(mutex);
		const Team* record = teams.FindEvenDeparted(team);
		if (record == nullptr)
			return false;
		if (record->icon) {
			*icon = *record->icon;
			return true;
		}
		appId = record->appId;
		leaf = record->leaf;
		entryIcon = record->entryIcon;
		themedIcon = record->themedIcon;
		sentIcon = record->sentIcon;
	}
	// The entry's icon, else the one the list names, else the image it sent,
	// else a theme icon named like the app id or the program.
	bool found = icons->FromTheme(entryIcon, size, icon);
	found = found || (!themedIcon.empty() && icons->FromTheme(themedIcon, size, icon));
	found = found || (sentIcon && freedesktop::LoadIconData(*sentIcon, size, icon));
	std::string lower = appId;
	for (char& c : lower)
		c = char(std::tolower((unsigned char)c));
	for (const std::string& name : {appId, lower, leaf})
		found = found || icons->FromTheme(name, size, icon);
	if (!found)
		*icon = freedesktop::GenericIcon(size);
	// Looked up without the lock: the team may have gone meanwhile.
	std::lock_guard<std::mutex> guard(mutex);
	if (Team* record = teams.Find(team))
		record->icon = *icon;
	return true;
}

}  // namespace wayland
