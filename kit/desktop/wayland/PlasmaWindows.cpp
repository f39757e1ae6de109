// KDE Plasma's window objects turned into the table's toplevels. Everything
// a window sends is untrusted and cleaned on arrival (Decode.h).
#include "PlasmaWindows.h"
#include "IconStream.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>

namespace wayland {

namespace {

// The lowest version with initial_state (the end of a window's first
// picture) and a destructor for windows; the highest we know.
const uint32 kMinVersion = 4, kMaxVersion = 16;
// Since this version windows are named by uuid, their ids deprecated.
const uint32 kUuidVersion = 13;

// get_icon and icon_changed came in this version.
const uint32 kIconVersion = 7;
// How long a compositor may take to write a window's icon; a window's first
// picture waits for it that long at most.
const int kIconReadMs = 2000;
// The image taken from the stream is the best for this width (the bar's
// icons at a scale of 2); it is scaled to the size asked when drawn.
const int32 kSentIconWidth = 64;

const uint32 kActive = ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE;
const uint32 kMinimised = ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MINIMIZED;

}  // namespace

struct PlasmaWindows::Window {
	PlasmaWindows* owner = nullptr;
	org_kde_plasma_window* proxy = nullptr;
	int32 token = 0;
	ToplevelFacts facts;
	bool announced = false;   // its initial_state has come, and no icon is awaited
	bool held = false;        // initial_state came while its icon was being read
	// The icon's read: the pipe the compositor writes to, its deadline, and
	// what has come so far (-1: no read).
	int iconPipe = -1, iconTimer = -1;
	std::string iconStream;
	uint64 iconRead = 0;   // counts the reads, so that a late job knows its own
};

namespace {

using Window = PlasmaWindows::Window;

Window* Of(void* data)
{
	return static_cast<Window*>(data);
}

// Applies a change; the table hears of it once the first picture is whole.
template<typename F>
void Change(void* data, F change)
{
	Window* w = Of(data);
	change(w->facts);
	if (w->announced)
		w->owner->Changed(w);
}

void Title(void* data, org_kde_plasma_window*, const char* title)
{
	Change(data, [&](ToplevelFacts& f) { f.title = CleanTitle(title); });
}

void AppId(void* data, org_kde_plasma_window*, const char* appId)
{
	Change(data, [&](ToplevelFacts& f) { f.appId = CleanAppId(appId); });
}

void State(void* data, org_kde_plasma_window*, uint32_t flags)
{
	Change(data, [&](ToplevelFacts& f) {
		f.state.activated = (flags & kActive) != 0;
		f.state.minimised = (flags & kMinimised) != 0;
		f.state.maximised = (flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MAXIMIZED) != 0;
		f.state.fullScreen = (flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_FULLSCREEN) != 0;
		f.skipTaskbar = (flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_SKIPTASKBAR) != 0;
		// The one kind the flags tell; the bar goes below it while it is active.
		f.kind = f.state.fullScreen ? desktop::WindowKind::kFullScreen
									: desktop::WindowKind::kNormal;
	});
}

void ThemedIcon(void* data, org_kde_plasma_window*, const char* name)
{
	Change(data, [&](ToplevelFacts& f) { f.themedIcon = CleanIconName(name); });
}

// When the process started, for the order of the icons at start.
uint64 StartTime(uint32 pid)
{
	std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
	std::string line;
	std::getline(in, line);
	return StatStartTime(line.c_str(), line.size());
}

void Pid(void* data, org_kde_plasma_window*, uint32_t pid)
{
	// A process id past what Linux gives is no process of ours to know.
	if (pid > (1u << 22))
		pid = 0;
	uint64 started = pid != 0 ? StartTime(pid) : 0;
	Window* w = Of(data);
	if (w->facts.pid != pid) {
		w->owner->Unwatch(w->facts.pid);
		w->owner->Watch(pid);
	}
	Change(data, [&](ToplevelFacts& f) {
		f.pid = pid;
		f.startTime = started;
	});
}

void InitialState(void* data, org_kde_plasma_window*)
{
	Window* w = Of(data);
	if (w->announced)
		return;
	// The kit asks for a team's icon once, as it launches: an icon on its
	// way is waited for (within its read's deadline).
	if (w->iconPipe >= 0) {
		w->held = true;
		return;
	}
	w->announced = true;
	w->owner->Changed(w);
}

void Unmapped(void* data, org_kde_plasma_window*)
{
	Window* w = Of(data);
	w->owner->Unmapped(w);
}

void VirtualDesktop(void*, org_kde_plasma_window*, int32_t) {}
void Parent(void*, org_kde_plasma_window*, org_kde_plasma_window*) {}
void Geometry(void*, org_kde_plasma_window*, int32_t, int32_t, uint32_t, uint32_t) {}
void IconChanged(void* data, org_kde_plasma_window*)
{
	Window* w = Of(data);
	w->owner->ReadIcon(w);
}
void Text(void*, org_kde_plasma_window*, const char*) {}
void Menu(void*, org_kde_plasma_window*, const char*, const char*) {}

const org_kde_plasma_window_listener kWindowListener = {Title, AppId, State, VirtualDesktop,
	ThemedIcon, Unmapped, InitialState, Parent, Geometry, IconChanged, Pid, Text, Text, Menu, Text,
	Text, Text};

void ShowDesktop(void*, org_kde_plasma_window_management*, uint32_t) {}

void WindowById(void* data, org_kde_plasma_window_management*, uint32_t id)
{
	auto* self = static_cast<PlasmaWindows*>(data);
	// The same window comes again by uuid, which newer versions go by.
	if (self->Version() < kUuidVersion)
		self->NewWindow(id, nullptr);
}

void Stacking(void*, org_kde_plasma_window_management*, wl_array*) {}
void StackingUuids(void*, org_kde_plasma_window_management*, const char*) {}

void WindowByUuid(void* data, org_kde_plasma_window_management*, uint32_t id, const char* uuid)
{
	static_cast<PlasmaWindows*>(data)->NewWindow(id, uuid);
}

const org_kde_plasma_window_management_listener kManagerListener = {ShowDesktop, WindowById,
	Stacking, StackingUuids, WindowByUuid};

}  // namespace

PlasmaWindows::PlasmaWindows(desktop::Loop& loop) : Roster(loop), watcher(loop) {}

PlasmaWindows::~PlasmaWindows()
{
	for (auto& [token, w] : windows) {
		EndIconRead(w.get());
		org_kde_plasma_window_destroy(w->proxy);
	}
	windows.clear();
	if (manager != nullptr)
		org_kde_plasma_window_management_destroy(manager);
}

const char* PlasmaWindows::Interface() const
{
	return org_kde_plasma_window_management_interface.name;
}

bool PlasmaWindows::Offer(wl_registry* registry, uint32 name, const std::string& interface,
	uint32 offered)
{
	loop.AssertOnLoop("PlasmaWindows::Offer");
	if (interface != org_kde_plasma_window_management_interface.name || manager != nullptr
		|| offered < kMinVersion)
		return false;
	version = std::min(offered, kMaxVersion);
	manager = static_cast<org_kde_plasma_window_management*>(
		wl_registry_bind(registry, name, &org_kde_plasma_window_management_interface, version));
	org_kde_plasma_window_management_add_listener(manager, &kManagerListener, this);
	return true;
}

void PlasmaWindows::NewWindow(uint32 id, const char* uuid)
{
	loop.AssertOnLoop("PlasmaWindows::NewWindow");
	if (uuid != nullptr && version < kUuidVersion)
		return;
	auto w = std::make_unique<Window>();
	w->owner = this;
	w->proxy = uuid != nullptr
		? org_kde_plasma_window_management_get_window_by_uuid(manager, uuid)
		: org_kde_plasma_window_management_get_window(manager, id);
	if (w->proxy == nullptr)
		return;
	w->token = table.Add();
	org_kde_plasma_window_add_listener(w->proxy, &kWindowListener, w.get());
	windows[w->token] = std::move(w);
}

void PlasmaWindows::Changed(Window* w)
{
	loop.AssertOnLoop("PlasmaWindows::Changed");
	table.Done(w->token, w->facts, &deliveries);
}

void PlasmaWindows::Unmapped(Window* w)
{
	loop.AssertOnLoop("PlasmaWindows::Unmapped");
	table.Close(w->token, &deliveries);
	Unwatch(w->facts.pid);
	EndIconRead(w);
	org_kde_plasma_window_destroy(w->proxy);
	windows.erase(w->token);
}

void PlasmaWindows::BringWindowToFront(int32 token, wl_seat*)
{
	loop.AssertOnLoop("PlasmaWindows::BringWindowToFront");
	auto found = windows.find(token);
	if (found == windows.end() || !found->second->announced)
		return;
	org_kde_plasma_window_set_state(found->second->proxy, kActive | kMinimised, kActive);
}

void PlasmaWindows::Watch(uint32 pid)
{
	if (pid != 0 && watched[pid]++ == 0)
		watcher.WatchProcess(pid_t(pid));
}

void PlasmaWindows::Unwatch(uint32 pid)
{
	auto found = watched.find(pid);
	if (pid == 0 || found == watched.end() || --found->second > 0)
		return;
	watched.erase(found);
	watcher.ForgetProcess(pid_t(pid));
}

void PlasmaWindows::ProcessesEnded(const std::vector<pid_t>& ended)
{
	loop.AssertOnLoop("PlasmaWindows::ProcessesEnded");
	// The loop tells an ended process once and forgets it; its windows no
	// longer count, so a later pid event for them watches nothing new.
	for (pid_t pid : ended) {
		watched.erase(uint32(pid));
		table.EndProcess(uint32(pid), &deliveries);
	}
}

void PlasmaWindows::ReadIcon(Window* w)
{
	loop.AssertOnLoop("PlasmaWindows::ReadIcon");
	// A window held for its icon keeps that read to its deadline, however
	// often the icon is said to change meanwhile.
	if (version < kIconVersion || w->held)
		return;
	EndIconRead(w);
	int ends[2];
	if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
		return;
	w->iconTimer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
	itimerspec deadline = {};
	deadline.it_value.tv_sec = kIconReadMs / 1000;
	deadline.it_value.tv_nsec = long(kIconReadMs % 1000) * 1000000;
	int32 token = w->token;
	uint64 read = ++w->iconRead;
	w->iconPipe = ends[0];
	// Posted, not run in the descriptor's callback: ending the read removes
	// the descriptor, which would destroy the callback while it runs.
	auto readable = [this, token, read](uint32) {
		watcher.Post([this, token, read] { IconReadable(Reading(token, read)); });
	};
	auto late = [this, token, read](uint32) {
		watcher.Post([this, token, read] { IconDone(Reading(token, read), false); });
	};
	if (w->iconTimer < 0 || timerfd_settime(w->iconTimer, 0, &deadline, nullptr) != 0
		|| !watcher.Add(w->iconPipe, EPOLLIN, readable) || !watcher.Add(w->iconTimer, EPOLLIN, late)) {
		close(ends[1]);
		EndIconRead(w);
		return;
	}
	// The request carries a copy of the write end; ours goes, so that the
	// compositor's closing it is the end of the stream.
	org_kde_plasma_window_get_icon(w->proxy, ends[1]);
	close(ends[1]);
}

PlasmaWindows::Window* PlasmaWindows::Reading(int32 token, uint64 read)
{
	auto found = windows.find(token);
	if (found == windows.end() || found->second->iconPipe < 0 || found->second->iconRead != read)
		return nullptr;
	return found->second.get();
}

void PlasmaWindows::IconReadable(Window* w)
{
	if (w == nullptr)
		return;
	char buffer[65536];
	for (;;) {
		ssize_t n = read(w->iconPipe, buffer, sizeof(buffer));
		if (n > 0 && w->iconStream.size() + size_t(n) <= kMaxIconStreamBytes) {
			w->iconStream.append(buffer, size_t(n));
			continue;
		}
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0 && errno == EAGAIN)
			return;   // more to come
		// The end (0), an error, or more than an icon holds.
		IconDone(w, n == 0);
		return;
	}
}

void PlasmaWindows::IconDone(Window* w, bool whole)
{
	if (w == nullptr)
		return;
	std::string png;
	bool got = whole && BestIconPng(w->iconStream, kSentIconWidth, &png);
	EndIconRead(w);
	if (got)
		w->facts.sentIcon = std::make_shared<const std::string>(std::move(png));
	bool release = w->held;
	if (release) {
		w->held = false;
		w->announced = true;
	}
	if (release || (got && w->announced))
		Changed(w);
}

void PlasmaWindows::EndIconRead(Window* w)
{
	for (int* fd : {&w->iconPipe, &w->iconTimer}) {
		if (*fd < 0)
			continue;
		watcher.Remove(*fd);
		close(*fd);
		*fd = -1;
	}
	w->iconStream.clear();
}

}  // namespace wayland
