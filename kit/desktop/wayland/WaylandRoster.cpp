// Other clients on Wayland: the foreign toplevels the compositor lists,
// grouped into teams by app id; the roster and window-server calls over
// them; activation and icons.
//
// A toplevel counts from its first done (before it, its title and app id are
// not known), so one that appears and closes in the same batch is never a
// launch. A team launches with its first toplevel, quits with its last, and
// is activated when the activated state moves to one of its toplevels from
// another team's.
#include "AppIcons.h"
#include "WaylandInternal.h"

#include <algorithm>
#include <cctype>

namespace wayland {

namespace {

const int kIconSize = 32;
// Teams are numbered apart from any process id the kit may see.
const team_id kFirstTeam = 0x20000000;

using S = WaylandDesktop::State;

Toplevel* Find(S* s, zwlr_foreign_toplevel_handle_v1* handle)
{
	auto found = s->toplevels.find(handle);
	return found != s->toplevels.end() ? found->second.get() : nullptr;
}

// Brings a toplevel to the front: back from minimised first, then activated.
void Raise(const Toplevel& t, wl_seat* seat)
{
	if (t.state.minimised)
		zwlr_foreign_toplevel_handle_v1_unset_minimized(t.handle);
	zwlr_foreign_toplevel_handle_v1_activate(t.handle, seat);
}

void Title(void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* title)
{
	S* s = static_cast<S*>(data);
	std::lock_guard<std::mutex> guard(s->mutex);
	if (Toplevel* t = Find(s, handle))
		t->pendingTitle = CleanTitle(title);
}

void AppId(void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* appId)
{
	S* s = static_cast<S*>(data);
	std::lock_guard<std::mutex> guard(s->mutex);
	if (Toplevel* t = Find(s, handle))
		t->pendingAppId = CleanAppId(appId);
}

void OutputEnter(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
void OutputLeave(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}

void StateChanged(void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_array* array)
{
	S* s = static_cast<S*>(data);
	std::lock_guard<std::mutex> guard(s->mutex);
	if (Toplevel* t = Find(s, handle))
		t->pendingState = array != nullptr ? ParseToplevelState(array->data, array->size)
											: ToplevelState();
}

void Done(void* data, zwlr_foreign_toplevel_handle_v1* handle)
{
	S* s = static_cast<S*>(data);
	std::lock_guard<std::mutex> guard(s->mutex);
	if (Toplevel* t = Find(s, handle))
		s->ToplevelDone(t);
}

void Closed(void* data, zwlr_foreign_toplevel_handle_v1* handle)
{
	S* s = static_cast<S*>(data);
	std::lock_guard<std::mutex> guard(s->mutex);
	if (Toplevel* t = Find(s, handle))
		s->ToplevelClosed(t);
}

void Parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

const zwlr_foreign_toplevel_handle_v1_listener kHandleListener = {Title, AppId, OutputEnter,
	OutputLeave, StateChanged, Done, Closed, Parent};

void NewToplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
	zwlr_foreign_toplevel_handle_v1* handle)
{
	S* s = static_cast<S*>(data);
	zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kHandleListener, s);
	auto t = std::make_unique<Toplevel>();
	t->handle = handle;
	std::lock_guard<std::mutex> guard(s->mutex);
	t->token = ++s->tokenCounter;
	t->order = ++s->orderCounter;
	s->toplevels[handle] = std::move(t);
}

void Finished(void* data, zwlr_foreign_toplevel_manager_v1* manager)
{
	// The compositor lists no more toplevels; the picture stays as it was.
	S* s = static_cast<S*>(data);
	if (s->toplevelManager == manager) {
		zwlr_foreign_toplevel_manager_v1_destroy(manager);
		s->toplevelManager = nullptr;
	}
}

const zwlr_foreign_toplevel_manager_v1_listener kManagerListener = {NewToplevel, Finished};

}  // namespace

void ListenToToplevels(S* s)
{
	zwlr_foreign_toplevel_manager_v1_add_listener(s->toplevelManager, &kManagerListener, s);
}

Team* WaylandDesktop::State::JoinTeam(const std::string& appId)
{
	for (auto& [id, team] : teams.Live())
		if (team->appId == appId) {
			team->toplevels++;
			return team.get();
		}
	auto team = std::make_unique<Team>();
	team->team = kFirstTeam + ++teamCounter;
	team->appId = appId;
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
	deliveries.push_back(d);
	Team* out = team.get();
	teams.Launch(std::move(team));
	return out;
}

void WaylandDesktop::State::LeaveTeam(team_id id)
{
	Team* found = teams.Find(id);
	if (found == nullptr || --found->toplevels > 0)
		return;
	Delivery d(Delivery::kQuit);
	d.team = id;
	d.signature = found->signature;
	deliveries.push_back(d);
	if (activeTeam == id)
		activeTeam = -1;
	teams.Depart(id);
}

void WaylandDesktop::State::ToplevelDone(Toplevel* t)
{
	bool wasActive = t->announced && t->state.activated;
	t->title = t->pendingTitle;
	t->state = t->pendingState;
	if (!t->announced || t->appId != t->pendingAppId) {
		team_id before = t->team;
		t->appId = t->pendingAppId;
		// Joined first, so that a toplevel moving within a one-toplevel team
		// of the same name is no quit and relaunch.
		t->team = JoinTeam(t->appId)->team;
		if (t->announced)
			LeaveTeam(before);
		t->announced = true;
	}
	if (t->state.activated && !wasActive) {
		t->lastActivated = ++activationCounter;
		if (activeTeam != t->team) {
			activeTeam = t->team;
			Delivery d(Delivery::kActivated);
			d.team = t->team;
			d.signature = teams.SignatureOf(t->team);
			deliveries.push_back(d);
		}
	}
}

void WaylandDesktop::State::ToplevelClosed(Toplevel* t)
{
	zwlr_foreign_toplevel_handle_v1* handle = t->handle;
	if (t->announced)
		LeaveTeam(t->team);
	zwlr_foreign_toplevel_handle_v1_destroy(handle);
	toplevels.erase(handle);
}

std::vector<team_id> WaylandDesktop::Teams()
{
	std::lock_guard<std::mutex> guard(state->mutex);
	return state->teams.InOrder();
}

bool WaylandDesktop::GetApp(team_id team, desktop::AppRecord* record)
{
	std::lock_guard<std::mutex> guard(state->mutex);
	// A toplevel is never a background app.
	return state->teams.GetApp(team, desktop::LaunchFlags(), record);
}

void WaylandDesktop::SetRosterSink(desktop::RosterSink* sink)
{
	notices.SetRosterSink(sink);
}

std::vector<int32> WaylandDesktop::WindowTokens(team_id team)
{
	std::lock_guard<std::mutex> guard(state->mutex);
	std::vector<const Toplevel*> members;
	for (auto& [handle, t] : state->toplevels)
		if (t->announced && t->team == team)
			members.push_back(t.get());
	std::sort(members.begin(), members.end(),
		[](const Toplevel* a, const Toplevel* b) { return a->order < b->order; });
	std::vector<int32> tokens;
	for (const Toplevel* t : members)
		tokens.push_back(t->token);
	return tokens;
}

bool WaylandDesktop::GetWindow(int32 token, desktop::WindowRecord* record)
{
	std::lock_guard<std::mutex> guard(state->mutex);
	if (record == nullptr)
		return false;
	for (auto& [handle, t] : state->toplevels) {
		if (t->token != token || !t->announced)
			continue;
		*record = desktop::WindowRecord();
		record->id = token;
		record->team = t->team;
		record->kind = desktop::WindowKind::kNormal;   // the protocol tells no other kind
		record->showLevel = 0;
		record->minimised = t->state.minimised;
		record->title = t->title;
		record->workspaces = 1;
		return true;
	}
	return false;
}

void WaylandDesktop::BringWindowToFront(int32 id)
{
	State* s = state.get();
	Post([s, id] {
		std::lock_guard<std::mutex> guard(s->mutex);
		if (s->seat == nullptr)
			return;
		for (auto& [handle, t] : s->toplevels) {
			if (t->token == id && t->announced) {
				Raise(*t, s->seat);
				return;
			}
		}
	});
}

void WaylandDesktop::BringTeamToFront(team_id team)
{
	State* s = state.get();
	Post([s, team] {
		std::lock_guard<std::mutex> guard(s->mutex);
		if (s->seat == nullptr)
			return;
		std::vector<Toplevel*> shown, minimised;
		for (auto& [handle, t] : s->toplevels)
			if (t->announced && t->team == team)
				(t->state.minimised ? minimised : shown).push_back(t.get());
		std::vector<Toplevel*>& raise = shown.empty() ? minimised : shown;
		if (raise.empty())
			return;
		// In the order they were last activated, the most recent last: the
		// compositor keeps no order we could read.
		std::stable_sort(raise.begin(), raise.end(), [](const Toplevel* a, const Toplevel* b) {
			return a->lastActivated != b->lastActivated ? a->lastActivated < b->lastActivated
														: a->order < b->order;
		});
		if (shown.empty())
			raise.erase(raise.begin(), raise.end() - 1);   // all minimised: the latest back
		for (Toplevel* t : raise)
			Raise(*t, s->seat);
	});
}

bool WaylandDesktop::AppIcon(const entry_ref& executable, desktop::Icon* icon)
{
	if (executable.device != desktop::kTeamDevice || icon == nullptr)
		return false;
	team_id team = team_id(executable.directory);
	std::string appId, leaf, entryIcon;
	{
		std::lock_guard<std::mutex> guard(state->mutex);
		const Team* record = state->teams.FindEvenDeparted(team);
		if (record == nullptr)
			return false;
		if (record->icon) {
			*icon = *record->icon;
			return true;
		}
		appId = record->appId;
		leaf = record->leaf;
		entryIcon = record->entryIcon;
	}
	// The entry's icon, else a theme icon named like the app id or the program,
	// at the screen's scale, so that a HiDPI output gets the larger image.
	int size = kIconSize * Scale();
	bool found = icons->FromTheme(entryIcon, size, icon);
	std::string lower = appId;
	for (char& c : lower)
		c = char(std::tolower((unsigned char)c));
	for (const std::string& name : {appId, lower, leaf})
		found = found || icons->FromTheme(name, size, icon);
	if (!found)
		*icon = freedesktop::GenericIcon(size);
	// Looked up without the lock: the team may have been dropped meanwhile.
	std::lock_guard<std::mutex> guard(state->mutex);
	if (Team* record = state->teams.FindEvenDeparted(team))
		record->icon = *icon;
	return true;
}

}  // namespace wayland
