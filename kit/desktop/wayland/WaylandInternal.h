// The Wayland desktop's picture of the compositor, shared by its three files:
// WaylandDesktop.cpp (connection, loop, outputs, pointer), WaylandSurfaces.cpp
// (our windows and the bottom strip) and WaylandRoster.cpp (other clients'
// toplevels and teams).
//
// Members marked "loop" are touched by the loop thread alone; the rest are
// guarded by `mutex`, which is a leaf: never held while a sink runs.
#pragma once

#include "Protocols.h"
#include "TeamTable.h"
#include "WaylandDesktop.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace wayland {

struct Output {
	uint32 name = 0;                   // the registry's
	wl_output* output = nullptr;
	zxdg_output_v1* xdgOutput = nullptr;
	PixelRect mode;                    // from wl_output, the fallback
	PixelRect logical;                 // from xdg-output
	bool haveLogical = false;
	int32 scale = 1;                   // wl_output.scale
	// What came since the last done: an output's changes apply together.
	PixelRect pendingMode, pendingLogical;
	bool pendingHaveLogical = false;
	uint64 order = 0;                  // announcement order
	PixelRect Frame() const { return haveLogical ? logical : mode; }
	void Apply()
	{
		mode = pendingMode;
		logical = pendingLogical;
		haveLogical = pendingHaveLogical;
	}
};

// A wl_shm buffer of ours, reused until its size changes.
struct Buffer {
	wl_buffer* buffer = nullptr;
	uint32* pixels = nullptr;
	size_t bytes = 0;
	int32 width = 0, height = 0;
	bool busy = false;                 // the compositor holds it
	bool doomed = false;               // destroy when released
};

// One kit window.
struct Native {
	desktop::WindowHandle handle = 0;
	desktop::WindowSink* sink = nullptr;
	PixelRect geometry;                // the kit's frame, inside the border
	int32 border = 0;
	bool mapped = false;               // the kit wants it shown
	bool watching = false;
	bool dirty = true;                 // something to show the compositor
	std::vector<uint32> frame;         // the latest frame, premultiplied ARGB
	int32 frameWidth = 0, frameHeight = 0;
	uint64 committed = 0;
	bool gone = false;                 // destroyed by the kit; the loop frees it

	// loop
	wl_surface* surface = nullptr;
	zwlr_layer_surface_v1* layer = nullptr;
	bool configured = false;
	wl_callback* frameCallback = nullptr;
	Buffer buffers[2];
	wl_output* output = nullptr;       // the one the surface was made on
	Crop shown;                        // what the compositor shows, screen pixels
	std::vector<uint32> lastImage;     // the last image committed, for damage
	bool pointerInside = false;
	BPoint lastPoint;

	// The surface's rectangle in screen pixels (the frame with its border).
	PixelRect Outer() const
	{
		return {geometry.x - border, geometry.y - border, geometry.width + 2 * border,
			geometry.height + 2 * border};
	}
};

struct Toplevel {
	zwlr_foreign_toplevel_handle_v1* handle = nullptr;
	int32 token = 0;
	std::string title, appId;
	ToplevelState state;
	// What the compositor has sent since the last done.
	std::string pendingTitle, pendingAppId;
	ToplevelState pendingState;
	bool announced = false;            // a done has been seen
	team_id team = -1;
	uint64 lastActivated = 0;          // 0: never
	uint64 order = 0;
};

struct Team : desktop::TeamRecord {
	std::string appId;
	std::string entryIcon;             // from its desktop entry, if it has one
	int32 toplevels = 0;
	// Looked up once, and kept as long as the record: a departed team's
	// icon goes when the table drops the team.
	std::optional<desktop::Icon> icon;
};

// A notice for a sink, made under the mutex and delivered outside it.
using Delivery = desktop::Delivery;

struct WaylandDesktop::State {
	WaylandDesktop* owner = nullptr;
	wl_display* display = nullptr;

	// Globals (loop; set up before the loop starts).
	wl_registry* registry = nullptr;
	wl_compositor* compositor = nullptr;
	wl_shm* shm = nullptr;
	wl_seat* seat = nullptr;
	wl_pointer* pointer = nullptr;
	zxdg_output_manager_v1* xdgOutputs = nullptr;
	zwlr_layer_shell_v1* layerShell = nullptr;
	zwlr_foreign_toplevel_manager_v1* toplevelManager = nullptr;
	uint32 layerShellVersion = 0;
	// Screen pixels per logical pixel across the seam; fixed at start-up.
	int32 scale = 1;

	std::mutex mutex;
	std::vector<std::unique_ptr<Output>> outputs;   // in announcement order
	uint64 outputCounter = 0;
	std::map<desktop::WindowHandle, std::unique_ptr<Native>> natives;
	desktop::WindowHandle nextHandle = 1;
	std::map<zwlr_foreign_toplevel_handle_v1*, std::unique_ptr<Toplevel>> toplevels;
	desktop::TeamTable<Team> teams;   // and the departed, for their icons
	int32 tokenCounter = 0;
	team_id teamCounter = 0;
	uint64 orderCounter = 0;
	uint64 activationCounter = 0;
	team_id activeTeam = -1;
	std::vector<std::function<void()>> work;
	bool stopping = false;

	// Sync's round trips through the loop.
	std::condition_variable syncDone;
	uint64 syncAsked = 0, syncAnswered = 0;

	// loop
	std::vector<Delivery> deliveries;
	desktop::WindowHandle pointerFocus = 0;   // 0: none of ours
	bool pointerOnStrip = false;
	BPoint pointerAt;
	uint32 buttons = 0;
	wl_surface* strip = nullptr;
	zwlr_layer_surface_v1* stripLayer = nullptr;
	Buffer stripBuffer;
	int32 stripWidth = 0;
	wl_output* stripOutput = nullptr;
	std::vector<PixelRect> stripHoles;

	// Under the mutex.
	Output* MainOutput();
	PixelRect MainFrame();
	Native* FindNative(desktop::WindowHandle handle);
	Native* NativeOf(wl_surface* surface);

	// WaylandSurfaces.cpp (loop, mutex held).
	void Reconcile(Native* native);
	void MakeLayerSurface(Native* native, Output* output, PixelRect screen, PixelRect surface);
	// A buffer of the size the compositor holds none of, made or remade;
	// null when both are held.
	Buffer* IdleBuffer(Native* native, int32 width, int32 height);
	void CommitFrame(Native* native, const Crop& crop, PixelRect screen, PixelRect surface,
		int32 bufferScale, Buffer* buffer, PixelRect damage);
	void ReconcileAll();
	void DropSurface(Native* native);
	void FreeNative(Native* native);
	void ReconcileStrip();
	void DropStrip();

	// WaylandDesktop.cpp (loop, mutex held).
	void PointerAt(double sx, double sy, wl_surface* surface);
	void PointerMoved();
	void PointerLeft();
	void PointerButton(uint32 button, bool down);

	// WaylandRoster.cpp (loop, mutex held).
	void ToplevelDone(Toplevel* toplevel);
	void ToplevelClosed(Toplevel* toplevel);
	Team* JoinTeam(const std::string& appId);
	void LeaveTeam(team_id team);
};

// Binds the toplevel manager's events (WaylandRoster.cpp).
void ListenToToplevels(WaylandDesktop::State* state);

// Shared-memory buffers (WaylandSurfaces.cpp).
bool MakeBuffer(wl_shm* shm, int32 width, int32 height, Buffer* buffer);
void FreeBuffer(Buffer* buffer);

}  // namespace wayland
