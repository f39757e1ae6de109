// The connection and its globals: the registry read at start, the seat, and
// what is torn down at the end. The outputs are in Outputs.cpp, the loop in
// DisplayLoop.cpp.
#include "Output.h"

#include <algorithm>

namespace wayland {

namespace {

// Connects to the compositor, binds the globals the registry announces and tears them down at the
// end. The C callbacks receive the `Display` as their data pointer and forward to its methods.
// `Connect` opens the socket; `Start` then registers the listener and makes round trips, during
// which `Global` keeps the first of each interface it needs, adds every output and offers the rest
// to the listener. `Lacking` means something only after those round trips. The destructor stops
// the loop before it destroys anything the loop uses.
Display* Of(void* data)
{
	return static_cast<Display*>(data);
}

// Binds at the lower of the two versions, because asking for more than the compositor offers is a
// protocol error: offered 6 and wanted 4 binds 4, offered 2 binds 2. `T` must be the type that
// `interface` describes, as the cast is unchecked.
template <typename T>
T* Bind(wl_registry* registry, uint32 name, const wl_interface* interface, uint32 offered,
	uint32 wanted)
{
	return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

void RegistryGlobal(void* data, wl_registry* registry, uint32 name, const char* interface,
	uint32 version)
{
	Of(data)->Global(registry, name, interface, version);
}

void RegistryGlobalRemove(void* data, wl_registry*, uint32 name)
{
	Of(data)->GlobalRemove(name);
}

const wl_registry_listener kRegistryListener = {RegistryGlobal, RegistryGlobalRemove};

void SeatCapabilities(void* data, wl_seat* seat, uint32 capabilities)
{
	Of(data)->SeatCapabilities(seat, capabilities);
}

// Does nothing but must exist: libwayland aborts when an event arrives for a null listener entry,
// and seats send their name from version 2.
void SeatName(void*, wl_seat*, const char*) {}

const wl_seat_listener kSeatListener = {SeatCapabilities, SeatName};

}  // namespace

Display::Display(wl_display* display, std::string name)
	: display(display), name(std::move(name))
{
}

std::unique_ptr<Display> Display::Connect(const char* which, std::string* error)
{
	const char* env = getenv("WAYLAND_DISPLAY");
	// Used for messages and `Name`; the connect call below gets `which` itself and resolves a null
	// on its own.
	std::string name = which != nullptr ? which : (env != nullptr ? env : "wayland-0");
	wl_display* display = wl_display_connect(which);
	if (display == nullptr) {
		*error = "cannot connect to the Wayland display " + name;
		return nullptr;
	}
	return std::unique_ptr<Display>(new Display(display, name));
}

bool Display::Start(DisplayListener* to, std::string* error)
{
	// Set before the first round trip, since `Global` and `SeatCapabilities` call the listener
	// from inside it.
	listener = to;
	registry = wl_display_get_registry(display);
	wl_registry_add_listener(registry, &kRegistryListener, this);
	// Globals, then what binding them sent (outputs' geometry, the toplevels).
	for (int i = 0; i < 3; i++) {
		if (wl_display_roundtrip(display) < 0) {
			*error = "the Wayland display " + name + " went away while starting";
			return false;
		}
	}
	// A surface takes its version from the compositor global, and buffer scales need version 3.
	// Below that `scale` stays 1.
	if (compositor != nullptr && wl_compositor_get_version(compositor) >= 3)
		scale = MainScale();
	return true;
}

std::vector<std::string> Display::Lacking() const
{
	// Only these three are reported; a missing seat or output manager is not.
	std::vector<std::string> lacking;
	if (compositor == nullptr)
		lacking.push_back(wl_compositor_interface.name);
	if (shm == nullptr)
		lacking.push_back(wl_shm_interface.name);
	if (layerShell == nullptr)
		lacking.push_back(zwlr_layer_shell_v1_interface.name);
	return lacking;
}

void Display::Global(wl_registry* from, uint32 global, const char* interface, uint32 version)
{
	loop.AssertOnLoop("Display::Global");
	std::string what = interface != nullptr ? interface : "";
	// The null check keeps the first global of each kind. A second compositor fails every branch
	// and ends up at the listener's `Offer`.
	if (what == wl_compositor_interface.name && compositor == nullptr) {
		compositor = Bind<wl_compositor>(from, global, &wl_compositor_interface, version, 4);
	} else if (what == wl_shm_interface.name && shm == nullptr) {
		shm = Bind<wl_shm>(from, global, &wl_shm_interface, version, 1);
	} else if (what == wl_seat_interface.name && seat == nullptr) {
		seat = Bind<wl_seat>(from, global, &wl_seat_interface, version, 5);
		// Added right after binding, before any further dispatch, so the first capabilities event
		// is not missed.
		wl_seat_add_listener(seat, &kSeatListener, this);
	} else if (what == zxdg_output_manager_v1_interface.name && xdgOutputs == nullptr) {
		WatchOutputs(Bind<zxdg_output_manager_v1>(from, global, &zxdg_output_manager_v1_interface,
			version, 3));
	} else if (what == zwlr_layer_shell_v1_interface.name && layerShell == nullptr) {
		layerShell = Bind<zwlr_layer_shell_v1>(from, global, &zwlr_layer_shell_v1_interface,
			version, 4);
	} else if (what == wl_output_interface.name) {
		AddOutput(global, version);
	} else {
		listener->Offer(from, global, what, version);
	}
}

void Display::SeatCapabilities(wl_seat* from, uint32 capabilities)
{
	loop.AssertOnLoop("Display::SeatCapabilities");
	// Each event carries the full set of capabilities, so both calls are made every time, even
	// when only one device changed.
	listener->SeatPointer(from, (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0);
	listener->SeatKeyboard(from, (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0);
}

Display::~Display()
{
	// Joins the loop thread first, as it may otherwise dispatch to objects being destroyed below.
	Stop();
	// Syncs the compositor never answered still own their callbacks.
	for (auto& [callback, serial] : syncCallbacks)
		wl_callback_destroy(callback);
	DestroyOutputs();
	if (seat != nullptr)
		wl_seat_destroy(seat);
	if (layerShell != nullptr)
		zwlr_layer_shell_v1_destroy(layerShell);
	if (xdgOutputs != nullptr)
		zxdg_output_manager_v1_destroy(xdgOutputs);
	if (shm != nullptr)
		wl_shm_destroy(shm);
	if (compositor != nullptr)
		wl_compositor_destroy(compositor);
	if (registry != nullptr)
		wl_registry_destroy(registry);
	// Sends the destroy requests still buffered, which disconnecting would drop. Disconnecting
	// comes last because it frees the connection that every object above belongs to.
	wl_display_flush(display);
	wl_display_disconnect(display);
}

}  // namespace wayland
