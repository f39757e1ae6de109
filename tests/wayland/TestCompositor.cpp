#include "TestCompositor.h"

#include <wayland-server.h>

#include "wlr-foreign-toplevel-management-unstable-v1-server-protocol.h"
#define namespace namespace_
#include "wlr-layer-shell-unstable-v1-server-protocol.h"
#undef namespace

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace wltest {

namespace {

struct Toplevel {
	TestCompositor::Impl* owner = nullptr;
	std::string appId, title;
	TestCompositor::State state;
	bool closed = false, released = false;
	std::vector<wl_resource*> handles;   // one per client bound to the manager
};

}  // namespace

struct TestCompositor::Impl {
	wl_display* display = nullptr;
	std::thread thread;
	int wake = -1;
	wl_event_source* wakeSource = nullptr;
	bool stop = false;   // compositor thread

	std::mutex mutex;
	std::vector<std::function<void()>> jobs;
	std::condition_variable answered;
	uint64_t asked = 0, ran = 0;
	std::vector<std::string> requests;

	// The compositor thread's; toplevels stay, closed, for the record.
	std::vector<std::unique_ptr<Toplevel>> toplevels;
	std::vector<wl_resource*> managers;

	Toplevel* Find(const std::string& title)
	{
		for (auto& t : toplevels)
			if (t->title == title && !t->closed)
				return t.get();
		return nullptr;
	}

	void Record(const Toplevel* t, const std::string& what)
	{
		std::lock_guard<std::mutex> guard(mutex);
		requests.push_back((t->closed ? "closed " : "") + t->title + " " + what);
	}
};

namespace {

using Impl = TestCompositor::Impl;

Impl* ImplOf(wl_resource* resource)
{
	return static_cast<Impl*>(wl_resource_get_user_data(resource));
}

// Objects with no requests handled: a desktop that makes no window asks nothing of them.
void BindInert(wl_client* client, void* interface, uint32_t version, uint32_t id)
{
	wl_resource_create(client, static_cast<const wl_interface*>(interface), int(version), id);
}

// The seat: no capabilities, so nothing to ask of it.

void SeatRelease(wl_client*, wl_resource* resource)
{
	wl_resource_destroy(resource);
}

void SeatNoDevice(wl_client*, wl_resource* resource, uint32_t)
{
	wl_resource_post_error(resource, WL_SEAT_ERROR_MISSING_CAPABILITY, "a seat of no devices");
}

const struct wl_seat_interface kSeat = {SeatNoDevice, SeatNoDevice, SeatNoDevice, SeatRelease};

void BindSeat(wl_client* client, void*, uint32_t version, uint32_t id)
{
	wl_resource* seat = wl_resource_create(client, &wl_seat_interface, int(version), id);
	wl_resource_set_implementation(seat, &kSeat, nullptr, nullptr);
	wl_seat_send_capabilities(seat, 0);
	if (version >= WL_SEAT_NAME_SINCE_VERSION)
		wl_seat_send_name(seat, TestCompositor::kSeatName);
}

// The layer shell, bound but refusing surfaces.

void LayerSurface(wl_client*, wl_resource* resource, uint32_t, wl_resource*, wl_resource*,
	uint32_t, const char*)
{
	wl_resource_post_error(resource, ZWLR_LAYER_SHELL_V1_ERROR_ROLE,
		"the test compositor shows no surfaces");
}

void LayerShellDestroy(wl_client*, wl_resource* resource)
{
	wl_resource_destroy(resource);
}

const struct zwlr_layer_shell_v1_interface kLayerShell = {LayerSurface, LayerShellDestroy};

void BindLayerShell(wl_client* client, void*, uint32_t version, uint32_t id)
{
	wl_resource* shell = wl_resource_create(client, &zwlr_layer_shell_v1_interface, int(version), id);
	wl_resource_set_implementation(shell, &kLayerShell, nullptr, nullptr);
}

// Toplevel handles: every request recorded, and answered.

Toplevel* ToplevelOf(wl_resource* handle)
{
	return static_cast<Toplevel*>(wl_resource_get_user_data(handle));
}

void SendState(wl_resource* handle, const Toplevel* t)
{
	wl_array states;
	wl_array_init(&states);
	auto add = [&](uint32_t value) {
		*static_cast<uint32_t*>(wl_array_add(&states, sizeof(uint32_t))) = value;
	};
	if (t->state.minimised)
		add(ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MINIMIZED);
	if (t->state.activated)
		add(ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED);
	zwlr_foreign_toplevel_handle_v1_send_state(handle, &states);
	wl_array_release(&states);
}

void SendState(const Toplevel* t)
{
	for (wl_resource* h : t->handles) {
		SendState(h, t);
		zwlr_foreign_toplevel_handle_v1_send_done(h);
	}
}

// One toplevel activated: every other one loses it.
void TakeActivation(Impl* impl, const Toplevel* from)
{
	for (auto& other : impl->toplevels)
		if (other.get() != from && !other->closed && other->state.activated) {
			other->state.activated = false;
			SendState(other.get());
		}
}

void ChangeState(Toplevel* t, TestCompositor::State state)
{
	if (state.activated)
		TakeActivation(t->owner, t);
	t->state = state;
	SendState(t);
}

void Plain(wl_resource* handle, const char* what)
{
	Toplevel* t = ToplevelOf(handle);
	t->owner->Record(t, what);
}

void SetMaximised(wl_client*, wl_resource* h) { Plain(h, "set_maximized"); }
void UnsetMaximised(wl_client*, wl_resource* h) { Plain(h, "unset_maximized"); }
void Close(wl_client*, wl_resource* h) { Plain(h, "close"); }
void SetRectangle(wl_client*, wl_resource* h, wl_resource*, int32_t, int32_t, int32_t, int32_t)
{
	Plain(h, "set_rectangle");
}
void SetFullscreen(wl_client*, wl_resource* h, wl_resource*) { Plain(h, "set_fullscreen"); }
void UnsetFullscreen(wl_client*, wl_resource* h) { Plain(h, "unset_fullscreen"); }

void Minimise(wl_resource* handle, bool minimised)
{
	Toplevel* t = ToplevelOf(handle);
	t->owner->Record(t, minimised ? "set_minimized" : "unset_minimized");
	if (t->closed || t->state.minimised == minimised)
		return;
	TestCompositor::State state = t->state;
	state.minimised = minimised;
	ChangeState(t, state);
}
void SetMinimised(wl_client*, wl_resource* h) { Minimise(h, true); }
void UnsetMinimised(wl_client*, wl_resource* h) { Minimise(h, false); }

void Activate(wl_client*, wl_resource* handle, wl_resource* seat)
{
	Toplevel* t = ToplevelOf(handle);
	bool ours = seat != nullptr && wl_resource_instance_of(seat, &wl_seat_interface, &kSeat)
		&& wl_resource_get_client(seat) == wl_resource_get_client(handle);
	t->owner->Record(t, std::string("activate ") + (ours ? TestCompositor::kSeatName : "?"));
	// Activating leaves a minimised toplevel minimised: showing it is asked apart.
	if (t->closed || t->state.activated)
		return;
	TestCompositor::State state = t->state;
	state.activated = true;
	ChangeState(t, state);
}

void HandleDestroy(wl_client*, wl_resource* handle)
{
	ToplevelOf(handle)->released = true;
	wl_resource_destroy(handle);
}

const struct zwlr_foreign_toplevel_handle_v1_interface kHandle = {SetMaximised, UnsetMaximised,
	SetMinimised, UnsetMinimised, Activate, Close, SetRectangle, HandleDestroy, SetFullscreen,
	UnsetFullscreen};

void HandleGone(wl_resource* handle)
{
	auto& handles = ToplevelOf(handle)->handles;
	handles.erase(std::remove(handles.begin(), handles.end(), handle), handles.end());
}

void Announce(Toplevel* t, wl_resource* manager)
{
	wl_resource* handle = wl_resource_create(wl_resource_get_client(manager),
		&zwlr_foreign_toplevel_handle_v1_interface, wl_resource_get_version(manager), 0);
	if (handle == nullptr) {
		wl_client_post_no_memory(wl_resource_get_client(manager));
		return;
	}
	wl_resource_set_implementation(handle, &kHandle, t, HandleGone);
	t->handles.push_back(handle);
	zwlr_foreign_toplevel_manager_v1_send_toplevel(manager, handle);
	zwlr_foreign_toplevel_handle_v1_send_title(handle, t->title.c_str());
	zwlr_foreign_toplevel_handle_v1_send_app_id(handle, t->appId.c_str());
	SendState(handle, t);
	zwlr_foreign_toplevel_handle_v1_send_done(handle);
}

void ManagerStop(wl_client*, wl_resource* manager)
{
	Impl* impl = ImplOf(manager);
	auto& managers = impl->managers;
	managers.erase(std::remove(managers.begin(), managers.end(), manager), managers.end());
	zwlr_foreign_toplevel_manager_v1_send_finished(manager);
}

const struct zwlr_foreign_toplevel_manager_v1_interface kManager = {ManagerStop};

void ManagerGone(wl_resource* manager)
{
	auto& managers = ImplOf(manager)->managers;
	managers.erase(std::remove(managers.begin(), managers.end(), manager), managers.end());
}

void BindManager(wl_client* client, void* data, uint32_t version, uint32_t id)
{
	Impl* impl = static_cast<Impl*>(data);
	wl_resource* manager =
		wl_resource_create(client, &zwlr_foreign_toplevel_manager_v1_interface, int(version), id);
	wl_resource_set_implementation(manager, &kManager, impl, ManagerGone);
	impl->managers.push_back(manager);
	for (auto& t : impl->toplevels)
		if (!t->closed)
			Announce(t.get(), manager);
}

int Woken(int fd, uint32_t, void* data)
{
	Impl* impl = static_cast<Impl*>(data);
	uint64_t count;
	(void)!read(fd, &count, sizeof(count));
	std::vector<std::function<void()>> jobs;
	uint64_t taken;
	{
		std::lock_guard<std::mutex> guard(impl->mutex);
		jobs.swap(impl->jobs);
		taken = impl->asked;
	}
	for (auto& job : jobs)
		job();
	// What a job sent is on its way before its caller goes on.
	wl_display_flush_clients(impl->display);
	{
		std::lock_guard<std::mutex> guard(impl->mutex);
		impl->ran = taken;
	}
	impl->answered.notify_all();
	return 0;
}

}  // namespace

TestCompositor::TestCompositor(unsigned globals) : impl(std::make_unique<Impl>())
{
	char pattern[] = "/tmp/corvane-compositor-XXXXXX";
	dir = mkdtemp(pattern);
	setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
	Impl* i = impl.get();
	i->display = wl_display_create();
	if (globals & kCompositor)
		wl_global_create(i->display, &wl_compositor_interface, 4,
			const_cast<wl_interface*>(&wl_compositor_interface), BindInert);
	if (globals & kShm)
		wl_global_create(i->display, &wl_shm_interface, 1,
			const_cast<wl_interface*>(&wl_shm_interface), BindInert);
	if (globals & kSeat)
		wl_global_create(i->display, &wl_seat_interface, 7, nullptr, BindSeat);
	if (globals & kLayerShell)
		wl_global_create(i->display, &zwlr_layer_shell_v1_interface, 4, nullptr, BindLayerShell);
	if (globals & kToplevels)
		wl_global_create(i->display, &zwlr_foreign_toplevel_manager_v1_interface, 3, i,
			BindManager);
	i->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	wl_event_loop* loop = wl_display_get_event_loop(i->display);
	i->wakeSource = wl_event_loop_add_fd(loop, i->wake, WL_EVENT_READABLE, Woken, i);
	const char* socket = wl_display_add_socket_auto(i->display);
	name = socket != nullptr ? socket : "";
	i->thread = std::thread([i, loop] {
		while (!i->stop) {
			wl_event_loop_dispatch(loop, -1);
			wl_display_flush_clients(i->display);
		}
	});
}

TestCompositor::~TestCompositor()
{
	Impl* i = impl.get();
	Run([i] { i->stop = true; });
	i->thread.join();
	// A client whose hang-up the loop had not read yet is still ours.
	wl_display_destroy_clients(i->display);
	wl_event_source_remove(i->wakeSource);
	wl_display_destroy(i->display);
	close(i->wake);
	std::string command = "rm -rf '" + dir + "'";
	(void)!system(command.c_str());
}

void TestCompositor::Run(std::function<void()> job)
{
	uint64_t mine;
	{
		std::lock_guard<std::mutex> guard(impl->mutex);
		impl->jobs.push_back(std::move(job));
		mine = ++impl->asked;
	}
	uint64_t one = 1;
	(void)!write(impl->wake, &one, sizeof(one));
	std::unique_lock<std::mutex> guard(impl->mutex);
	impl->answered.wait(guard, [&] { return impl->ran >= mine; });
}

void TestCompositor::Add(const std::string& appId, const std::string& title, State state)
{
	Impl* i = impl.get();
	Run([=] {
		auto t = std::make_unique<Toplevel>();
		t->owner = i;
		t->appId = appId;
		t->title = title;
		t->state = state;
		if (state.activated)
			TakeActivation(i, t.get());
		for (wl_resource* manager : i->managers)
			Announce(t.get(), manager);
		i->toplevels.push_back(std::move(t));
	});
}

void TestCompositor::SetState(const std::string& title, State state)
{
	Impl* i = impl.get();
	Run([=] {
		if (Toplevel* t = i->Find(title))
			ChangeState(t, state);
	});
}

void TestCompositor::Close(const std::string& title)
{
	Impl* i = impl.get();
	Run([=] {
		Toplevel* t = i->Find(title);
		if (t == nullptr)
			return;
		t->closed = true;
		for (wl_resource* h : t->handles)
			zwlr_foreign_toplevel_handle_v1_send_closed(h);
	});
}

TestCompositor::State TestCompositor::StateOf(const std::string& title)
{
	Impl* i = impl.get();
	State state;
	Run([&] {
		if (Toplevel* t = i->Find(title))
			state = t->state;
	});
	return state;
}

std::vector<std::string> TestCompositor::Requests()
{
	std::lock_guard<std::mutex> guard(impl->mutex);
	return impl->requests;
}

void TestCompositor::ClearRequests()
{
	std::lock_guard<std::mutex> guard(impl->mutex);
	impl->requests.clear();
}

bool TestCompositor::Released(const std::string& title)
{
	Impl* i = impl.get();
	bool released = false;
	Run([&] {
		for (auto& t : i->toplevels)
			if (t->title == title)
				released = t->released;
	});
	return released;
}

}  // namespace wltest
