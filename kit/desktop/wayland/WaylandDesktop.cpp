// The Wayland desktop: the connection, its globals, the outputs, the pointer
// and the loop. Our windows are in WaylandSurfaces.cpp, other clients'
// toplevels in WaylandRoster.cpp.
#include "WaylandDesktop.h"

#include "AppIcons.h"
#include "Text.h"
#include "WaylandInternal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace wayland {

namespace {

const uint32 kButtonLeft = 0x110, kButtonRight = 0x111, kButtonMiddle = 0x112;

uint32 ButtonBit(uint32 button)
{
	switch (button) {
		case kButtonLeft: return 1;
		case kButtonRight: return 2;
		case kButtonMiddle: return 4;
		default: return 0;
	}
}

using S = WaylandDesktop::State;

S* Of(void* data)
{
	return static_cast<S*>(data);
}

// Outputs: wl_output for the mode, xdg-output for the logical geometry.

Output* FindOutput(S* s, wl_output* output)
{
	for (auto& o : s->outputs)
		if (o->output == output)
			return o.get();
	return nullptr;
}

void OutputGeometry(void*, wl_output*, int32, int32, int32, int32, int32, const char*,
	const char*, int32)
{
}

void OutputMode(void* data, wl_output* output, uint32 flags, int32 width, int32 height, int32)
{
	S* s = Of(data);
	std::lock_guard<std::mutex> guard(s->mutex);
	Output* o = FindOutput(s, output);
	if (o != nullptr && (flags & WL_OUTPUT_MODE_CURRENT) && width > 0 && height > 0
		&& width <= 65536 && height <= 65536) {
		o->pendingMode = {0, 0, width, height};
		if (wl_output_get_version(output) < WL_OUTPUT_DONE_SINCE_VERSION)
			o->Apply();   // no done will come
	}
}

// xdg-output 3 ends its changes with wl_output's done, older ones with their own.
void OutputDone(void* data, wl_output* output)
{
	S* s = Of(data);
	std::lock_guard<std::mutex> guard(s->mutex);
	if (Output* o = FindOutput(s, output))
		o->Apply();
	s->ReconcileAll();
}

void OutputScale(void* data, wl_output* output, int32 factor)
{
	S* s = Of(data);
	std::lock_guard<std::mutex> guard(s->mutex);
	Output* o = FindOutput(s, output);
	// A compositor's junk is no scale.
	if (o != nullptr)
		o->scale = factor >= 1 && factor <= 8 ? factor : 1;
}
void OutputName(void*, wl_output*, const char*) {}
void OutputDescription(void*, wl_output*, const char*) {}

const wl_output_listener kOutputListener = {OutputGeometry, OutputMode, OutputDone, OutputScale,
	OutputName, OutputDescription};

Output* FindXdgOutput(S* s, zxdg_output_v1* xdg)
{
	for (auto& o : s->outputs)
		if (o->xdgOutput == xdg)
			return o.get();
	return nullptr;
}

void XdgPosition(void* data, zxdg_output_v1* xdg, int32 x, int32 y)
{
	S* s = Of(data);
	std::lock_guard<std::mutex> guard(s->mutex);
	// Kept within reach of int32 arithmetic on edges: the numbers are the compositor's.
	if (Output* o = FindXdgOutput(s, xdg)) {
		o->pendingLogical.x = std::clamp(x, -(1 << 24), 1 << 24);
		o->pendingLogical.y = std::clamp(y, -(1 << 24), 1 << 24);
	}
}

void XdgSize(void* data, zxdg_output_v1* xdg, int32 width, int32 height)
{
	S* s = Of(data);
	std::lock_guard<std::mutex> guard(s->mutex);
	Output* o = FindXdgOutput(s, xdg);
	if (o != nullptr && width > 0 && height > 0 && width <= 65536 && height <= 65536) {
		o->pendingLogical.width = width;
		o->pendingLogical.height = height;
		o->pendingHaveLogical = true;
	}
}

void XdgDone(void* data, zxdg_output_v1* xdg)
{
	S* s = Of(data);
	std::lock_guard<std::mutex> guard(s->mutex);
	if (Output* o = FindXdgOutput(s, xdg))
		o->Apply();
	s->ReconcileAll();
}

void XdgName(void*, zxdg_output_v1*, const char*) {}
void XdgDescription(void*, zxdg_output_v1*, const char*) {}

const zxdg_output_v1_listener kXdgOutputListener = {XdgPosition, XdgSize, XdgDone, XdgName,
	XdgDescription};

void WatchLogical(S* s, Output* o)
{
	if (s->xdgOutputs == nullptr || o->xdgOutput != nullptr)
		return;
	o->xdgOutput = zxdg_output_manager_v1_get_xdg_output(s->xdgOutputs, o->output);
	zxdg_output_v1_add_listener(o->xdgOutput, &kXdgOutputListener, s);
}

// The pointer.

void PointerEnter(void* data, wl_pointer*, uint32, wl_surface* surface, wl_fixed_t x,
	wl_fixed_t y)
{
	S* s = Of(data);
	std::lock_guard<std::mutex> guard(s->mutex);
	s->PointerAt(wl_fixed_to_double(x), wl_fixed_to_double(y), surface);
}

void PointerLeave(void* data, wl_pointer*, uint32, wl_surface*)
{
	S* s = Of(data);
	std::lock_guard<std::mutex> guard(s->mutex);
	s->PointerLeft();
}

void PointerMotion(void* data, wl_pointer*, uint32, wl_fixed_t x, wl_fixed_t y)
{
	S* s = Of(data);
	std::lock_guard<std::mutex> guard(s->mutex);
	s->PointerAt(wl_fixed_to_double(x), wl_fixed_to_double(y), nullptr);
}

void PointerButton(void* data, wl_pointer*, uint32, uint32, uint32 button, uint32 state)
{
	S* s = Of(data);
	std::lock_guard<std::mutex> guard(s->mutex);
	s->PointerButton(button, state == WL_POINTER_BUTTON_STATE_PRESSED);
}

void PointerAxis(void*, wl_pointer*, uint32, uint32, wl_fixed_t) {}
void PointerFrame(void*, wl_pointer*) {}
void PointerAxisSource(void*, wl_pointer*, uint32) {}
void PointerAxisStop(void*, wl_pointer*, uint32, uint32) {}
void PointerAxisDiscrete(void*, wl_pointer*, uint32, int32) {}
void PointerAxisValue120(void*, wl_pointer*, uint32, int32) {}

const wl_pointer_listener kPointerListener = {PointerEnter, PointerLeave, PointerMotion,
	PointerButton, PointerAxis, PointerFrame, PointerAxisSource, PointerAxisStop,
	PointerAxisDiscrete, PointerAxisValue120};

void SeatCapabilities(void* data, wl_seat* seat, uint32 capabilities)
{
	S* s = Of(data);
	bool has = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
	if (has && s->pointer == nullptr) {
		s->pointer = wl_seat_get_pointer(seat);
		wl_pointer_add_listener(s->pointer, &kPointerListener, s);
	} else if (!has && s->pointer != nullptr) {
		wl_pointer_destroy(s->pointer);
		s->pointer = nullptr;
		std::lock_guard<std::mutex> guard(s->mutex);
		s->PointerLeft();
	}
}

void SeatName(void*, wl_seat*, const char*) {}

const wl_seat_listener kSeatListener = {SeatCapabilities, SeatName};

// The registry.

template <typename T>
T* Bind(wl_registry* registry, uint32 name, const wl_interface* interface, uint32 offered,
	uint32 wanted)
{
	return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

void Global(void* data, wl_registry* registry, uint32 name, const char* interface,
	uint32 version)
{
	S* s = Of(data);
	std::string what = interface != nullptr ? interface : "";
	if (what == wl_compositor_interface.name && s->compositor == nullptr) {
		s->compositor = Bind<wl_compositor>(registry, name, &wl_compositor_interface, version, 4);
	} else if (what == wl_shm_interface.name && s->shm == nullptr) {
		s->shm = Bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
	} else if (what == wl_seat_interface.name && s->seat == nullptr) {
		s->seat = Bind<wl_seat>(registry, name, &wl_seat_interface, version, 5);
		wl_seat_add_listener(s->seat, &kSeatListener, s);
	} else if (what == zxdg_output_manager_v1_interface.name && s->xdgOutputs == nullptr) {
		s->xdgOutputs = Bind<zxdg_output_manager_v1>(registry, name,
			&zxdg_output_manager_v1_interface, version, 3);
		std::lock_guard<std::mutex> guard(s->mutex);
		for (auto& o : s->outputs)
			WatchLogical(s, o.get());
	} else if (what == zwlr_layer_shell_v1_interface.name && s->layerShell == nullptr) {
		s->layerShellVersion = std::min(version, 4u);
		s->layerShell = Bind<zwlr_layer_shell_v1>(registry, name, &zwlr_layer_shell_v1_interface,
			version, 4);
	} else if (what == zwlr_foreign_toplevel_manager_v1_interface.name
		&& s->toplevelManager == nullptr) {
		s->toplevelManager = Bind<zwlr_foreign_toplevel_manager_v1>(registry, name,
			&zwlr_foreign_toplevel_manager_v1_interface, version, 3);
		ListenToToplevels(s);
	} else if (what == wl_output_interface.name) {
		auto o = std::make_unique<Output>();
		o->name = name;
		o->output = Bind<wl_output>(registry, name, &wl_output_interface, version, 4);
		wl_output_add_listener(o->output, &kOutputListener, s);
		std::lock_guard<std::mutex> guard(s->mutex);
		o->order = ++s->outputCounter;
		WatchLogical(s, o.get());
		s->outputs.push_back(std::move(o));
	}
}

void GlobalRemove(void* data, wl_registry*, uint32 name)
{
	S* s = Of(data);
	std::lock_guard<std::mutex> guard(s->mutex);
	auto found = std::find_if(s->outputs.begin(), s->outputs.end(),
		[&](const std::unique_ptr<Output>& o) { return o->name == name; });
	if (found == s->outputs.end())
		return;
	bool wasMain = found->get() == s->MainOutput();
	std::unique_ptr<Output> gone = std::move(*found);
	s->outputs.erase(found);
	// Our surfaces on it go with it; they are made again on the next main output.
	if (wasMain) {
		for (auto& [handle, native] : s->natives)
			s->DropSurface(native.get());
		s->DropStrip();
	}
	if (gone->xdgOutput != nullptr)
		zxdg_output_v1_destroy(gone->xdgOutput);
	if (wl_output_get_version(gone->output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
		wl_output_release(gone->output);
	else
		wl_output_destroy(gone->output);
	s->ReconcileAll();
}

const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

void SyncAnswered(void* data, wl_callback* callback, uint32)
{
	auto* pair = static_cast<std::pair<S*, uint64>*>(data);
	S* s = pair->first;
	{
		std::lock_guard<std::mutex> guard(s->mutex);
		s->syncAnswered = std::max(s->syncAnswered, pair->second);
	}
	s->syncDone.notify_all();
	wl_callback_destroy(callback);
	delete pair;
}

const wl_callback_listener kSyncListener = {SyncAnswered};

}  // namespace

Output* WaylandDesktop::State::MainOutput()
{
	// The first announced output with a size; the next when it goes.
	for (auto& o : outputs)
		if (o->Frame().width > 0 && o->Frame().height > 0)
			return o.get();
	return nullptr;
}

PixelRect WaylandDesktop::State::MainFrame()
{
	Output* o = MainOutput();
	return o != nullptr ? o->Frame() : PixelRect{0, 0, 0, 0};
}

Native* WaylandDesktop::State::FindNative(desktop::WindowHandle handle)
{
	auto found = natives.find(handle);
	return found != natives.end() && !found->second->gone ? found->second.get() : nullptr;
}

Native* WaylandDesktop::State::NativeOf(wl_surface* surface)
{
	if (surface == nullptr)
		return nullptr;
	for (auto& [handle, native] : natives)
		if (native->surface == surface && !native->gone)
			return native.get();
	return nullptr;
}

// The pointer in screen pixels, from a position on one of our surfaces.
void WaylandDesktop::State::PointerAt(double sx, double sy, wl_surface* entered)
{
	if (entered != nullptr) {
		Native* native = NativeOf(entered);
		pointerFocus = native != nullptr ? native->handle : 0;
		pointerOnStrip = entered == strip && strip != nullptr;
		if (native == nullptr && !pointerOnStrip)
			return;   // a surface of ours that has gone since
	}
	double originX = 0, originY = 0;
	if (pointerOnStrip) {
		PixelRect main = MainFrame();
		originX = main.x;
		originY = main.y + main.height - 1;
	} else if (Native* native = FindNative(pointerFocus)) {
		originX = native->shown.shown.x;
		originY = native->shown.shown.y;
	} else {
		return;
	}
	pointerAt = BPoint(float(std::floor(originX + sx)), float(std::floor(originY + sy)));
	PointerMoved();
}

void WaylandDesktop::State::PointerMoved()
{
	Native* focus = FindNative(pointerFocus);
	if (focus != nullptr) {
		bool inside = focus->mapped && focus->geometry.Contains(pointerAt.x, pointerAt.y);
		// Outside during a press: the surface holds the pointer; tell the
		// leave once, the rest is global motion.
		if (inside || focus->pointerInside) {
			Delivery d(Delivery::kPointer);
			d.window = focus->handle;
			d.pointer = {desktop::PointerEvent::kMoved, pointerAt, inside, buttons};
			deliveries.push_back(d);
			focus->pointerInside = inside;
			if (inside)
				focus->lastPoint = pointerAt;
		}
	}
	for (auto& [handle, native] : natives) {
		if (!native->watching || native->gone || native.get() == focus)
			continue;
		// Over its own window the window's events tell it.
		if (native->mapped && native->geometry.Contains(pointerAt.x, pointerAt.y))
			continue;
		Delivery d(Delivery::kPointer);
		d.window = handle;
		d.pointer = {desktop::PointerEvent::kMoved, pointerAt, false, buttons};
		deliveries.push_back(d);
	}
}

void WaylandDesktop::State::PointerLeft()
{
	Native* focus = FindNative(pointerFocus);
	if (focus != nullptr && focus->pointerInside) {
		Delivery d(Delivery::kPointer);
		d.window = focus->handle;
		d.pointer = {desktop::PointerEvent::kMoved,
			FirstPointOutside(focus->lastPoint, focus->geometry), false, buttons};
		deliveries.push_back(d);
		focus->pointerInside = false;
	}
	pointerFocus = 0;
	pointerOnStrip = false;
	buttons = 0;
}

void WaylandDesktop::State::PointerButton(uint32 button, bool down)
{
	uint32 bit = ButtonBit(button);
	if (bit == 0)
		return;   // extra buttons are no clicks
	buttons = down ? (buttons | bit) : (buttons & ~bit);
	Native* focus = FindNative(pointerFocus);
	if (focus == nullptr)
		return;
	bool inside = focus->mapped && focus->geometry.Contains(pointerAt.x, pointerAt.y);
	Delivery d(Delivery::kPointer);
	d.window = focus->handle;
	d.pointer = {down ? desktop::PointerEvent::kButtonDown : desktop::PointerEvent::kButtonUp,
		pointerAt, inside, buttons};
	deliveries.push_back(d);
}

WaylandDesktop::WaylandDesktop(wl_display* display, std::string displayName, Options options)
	: display(display), displayName(std::move(displayName)), options(std::move(options)),
	  state(std::make_unique<State>()),
	  icons(std::make_unique<freedesktop::AppIcons>(freedesktop::IconTheme::FromEnvironment()))
{
	state->owner = this;
	state->display = display;
}

std::unique_ptr<WaylandDesktop> WaylandDesktop::Open(const char* name, Options options,
	std::string* error, std::vector<std::string>* missing)
{
	const char* env = getenv("WAYLAND_DISPLAY");
	std::string displayName = name != nullptr ? name : (env != nullptr ? env : "wayland-0");
	wl_display* display = wl_display_connect(name);
	if (display == nullptr) {
		*error = "cannot connect to the Wayland display " + displayName;
		return nullptr;
	}
	std::unique_ptr<WaylandDesktop> desktop(
		new WaylandDesktop(display, displayName, std::move(options)));
	if (!desktop->Setup(error, missing))
		return nullptr;
	return desktop;
}

bool WaylandDesktop::Setup(std::string* error, std::vector<std::string>* missing)
{
	State* s = state.get();
	s->registry = wl_display_get_registry(display);
	wl_registry_add_listener(s->registry, &kRegistryListener, s);
	// Globals, then what binding them sent (outputs' geometry, the toplevels).
	for (int i = 0; i < 3; i++) {
		if (wl_display_roundtrip(display) < 0) {
			*error = "the Wayland display " + displayName + " went away while starting";
			return false;
		}
	}
	std::vector<std::string> lacking;
	if (s->compositor == nullptr)
		lacking.push_back(wl_compositor_interface.name);
	if (s->shm == nullptr)
		lacking.push_back(wl_shm_interface.name);
	if (s->layerShell == nullptr)
		lacking.push_back(zwlr_layer_shell_v1_interface.name);
	if (s->toplevelManager == nullptr)
		lacking.push_back(zwlr_foreign_toplevel_manager_v1_interface.name);
	if (!lacking.empty()) {
		*error = "the Wayland compositor on " + displayName + " lacks "
			+ desktop::JoinNames(lacking);
		if (missing != nullptr)
			*missing = lacking;
		return false;
	}
	// Deliveries of the start-up picture are none: the roster is read, not told.
	s->deliveries.clear();
	// Buffer scales need wl_surface version 3.
	Output* main = s->MainOutput();
	if (main != nullptr && wl_compositor_get_version(s->compositor) >= 3)
		s->scale = main->scale;
	notices.ScreenKnown(MainScreenFrame());
	wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	if (wakeFd < 0) {
		*error = std::string("eventfd: ") + strerror(errno);
		return false;
	}
	loop = std::thread([this] { Loop(); });
	return true;
}

WaylandDesktop::~WaylandDesktop()
{
	if (loop.joinable()) {
		{
			std::lock_guard<std::mutex> guard(state->mutex);
			state->stopping = true;
		}
		uint64_t one = 1;
		(void)!write(wakeFd, &one, sizeof(one));
		loop.join();
	}
	State* s = state.get();
	{
		std::lock_guard<std::mutex> guard(s->mutex);
		for (auto& [handle, native] : s->natives)
			s->FreeNative(native.get());
		s->natives.clear();
		s->DropStrip();
		for (auto& [handle, toplevel] : s->toplevels)
			zwlr_foreign_toplevel_handle_v1_destroy(handle);
		s->toplevels.clear();
		for (auto& o : s->outputs) {
			if (o->xdgOutput != nullptr)
				zxdg_output_v1_destroy(o->xdgOutput);
			wl_output_destroy(o->output);
		}
		s->outputs.clear();
	}
	if (s->toplevelManager != nullptr)
		zwlr_foreign_toplevel_manager_v1_destroy(s->toplevelManager);
	if (s->pointer != nullptr)
		wl_pointer_destroy(s->pointer);
	if (s->seat != nullptr)
		wl_seat_destroy(s->seat);
	if (s->layerShell != nullptr)
		zwlr_layer_shell_v1_destroy(s->layerShell);
	if (s->xdgOutputs != nullptr)
		zxdg_output_manager_v1_destroy(s->xdgOutputs);
	if (s->shm != nullptr)
		wl_shm_destroy(s->shm);
	if (s->compositor != nullptr)
		wl_compositor_destroy(s->compositor);
	if (s->registry != nullptr)
		wl_registry_destroy(s->registry);
	wl_display_flush(display);
	wl_display_disconnect(display);
	if (wakeFd >= 0)
		close(wakeFd);
}

void WaylandDesktop::Post(std::function<void()> work)
{
	{
		std::lock_guard<std::mutex> guard(state->mutex);
		state->work.push_back(std::move(work));
	}
	// After the lock: the loop does not wake only to wait on it.
	uint64_t one = 1;
	(void)!write(wakeFd, &one, sizeof(one));
}

void WaylandDesktop::DisplayLost()
{
	desktop::DisplayLost(options.displayLost, "Wayland display " + displayName);
}

void WaylandDesktop::Loop()
{
	pthread_setname_np(pthread_self(), "wayland desktop");
	int fd = wl_display_get_fd(display);
	for (;;) {
		while (wl_display_prepare_read(display) != 0) {
			if (wl_display_dispatch_pending(display) < 0)
				break;
		}
		Deliver();
		// A full socket is written again when it drains.
		short wantOut = 0;
		if (wl_display_flush(display) < 0) {
			if (errno != EAGAIN) {
				wl_display_cancel_read(display);
				break;
			}
			wantOut = POLLOUT;
		}
		pollfd fds[2] = {{fd, short(POLLIN | wantOut), 0}, {wakeFd, POLLIN, 0}};
		int ready = poll(fds, 2, -1);
		if (ready < 0 && errno != EINTR) {
			wl_display_cancel_read(display);
			break;
		}
		if (ready > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP))) {
			if (wl_display_read_events(display) < 0)
				break;
		} else {
			wl_display_cancel_read(display);
		}
		if (wl_display_dispatch_pending(display) < 0)
			break;
		std::vector<std::function<void()>> work;
		if (ready > 0 && (fds[1].revents & POLLIN)) {
			uint64_t count;
			(void)!read(wakeFd, &count, sizeof(count));
		}
		{
			std::lock_guard<std::mutex> guard(state->mutex);
			if (state->stopping)
				return;
			work.swap(state->work);
		}
		for (auto& job : work)
			job();
		Deliver();
	}
	{
		std::lock_guard<std::mutex> guard(state->mutex);
		if (state->stopping)
			return;
	}
	DisplayLost();
}

void WaylandDesktop::SetScreenSink(desktop::ScreenSink* sink)
{
	notices.SetScreenSink(sink);
}

void WaylandDesktop::Deliver()
{
	// After a whole batch of the compositor's events, and only when the main
	// screen's frame differs from the one last told: an output's position,
	// size and the choice of main output change together.
	notices.Screen(MainScreenFrame());
	std::vector<Delivery> deliveries;
	{
		std::lock_guard<std::mutex> guard(state->mutex);
		deliveries.swap(state->deliveries);
	}
	notices.Tell(deliveries, [this](const Delivery& d) {
		desktop::WindowSink* sink = nullptr;
		{
			std::lock_guard<std::mutex> guard(state->mutex);
			Native* native = state->FindNative(d.window);
			sink = native != nullptr ? native->sink : nullptr;
		}
		if (sink == nullptr)
			return;
		if (d.kind == Delivery::kExposed) {
			sink->Exposed();
			return;
		}
		desktop::PointerEvent event = d.pointer;
		event.screen = BPoint(event.screen.x * state->scale, event.screen.y * state->scale);
		sink->Pointer(event);
	});
}

bool WaylandDesktop::Sync(bigtime_t timeout)
{
	uint64 serial;
	{
		std::lock_guard<std::mutex> guard(state->mutex);
		serial = ++state->syncAsked;
	}
	State* s = state.get();
	Post([s, serial] {
		wl_callback* callback = wl_display_sync(s->display);
		wl_callback_add_listener(callback, &kSyncListener, new std::pair<S*, uint64>(s, serial));
	});
	std::unique_lock<std::mutex> guard(state->mutex);
	return state->syncDone.wait_for(guard, std::chrono::microseconds(timeout),
		[&] { return state->syncAnswered >= serial; });
}

BRect WaylandDesktop::MainScreenFrame()
{
	std::lock_guard<std::mutex> guard(state->mutex);
	PixelRect f = state->MainFrame();
	if (f.width <= 0 || f.height <= 0)
		f = {0, 0, 1024, 768};   // no output yet: a size to lay out against
	float s = float(state->scale);
	return BRect(f.x * s, f.y * s, (f.x + f.width) * s - 1, (f.y + f.height) * s - 1);
}

int32 WaylandDesktop::Scale()
{
	std::lock_guard<std::mutex> guard(state->mutex);
	return state->scale;
}

}  // namespace wayland
