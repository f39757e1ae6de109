// Our own windows on Wayland: layer surfaces on the top layer of the main
// output, placed by margins from its top-left corner, frames through two
// reused shared-memory buffers; the input-only strip along the main output's
// bottom row while a window watches the pointer; pointer input over both;
// the keyboard while a window holds it (the layer surface's keyboard
// interactivity, exclusive while held, none otherwise).
//
// Threads: kit threads create, place, show, hide, present and destroy: they
// record what they want under the host's lock and post the loop a job that
// brings the compositor's picture in line (Reconcile). The loop takes what
// is wanted under the lock (a swap of the frame's pixels, no copy) and then,
// with no lock held, makes the surface, composes the frame into the idle
// buffer, diffs it with the last one and commits. So a kit thread presenting
// or asking waits only for such a swap, never for composing.
//
// TakeKeyboard and ReleaseKeyboard wait for the compositor to have handled
// the change (a Sync), so that what they answer holds, and keys sent after
// they return go where they said.
//
// Locks: one, a leaf, over what is wanted (the `Wanted` records) and whether
// the seat has a keyboard. The surfaces, the strip, the pointer, the
// keyboard and the deliveries they make are the loop's and have none. Sinks are never called from here: the loop hands
// the deliveries to the desktop (TakeDeliveries), which tells them.
#pragma once

#include "Decode.h"
#include "Desktop.h"
#include "HostedDesktop.h"
#include "Keyboard.h"
#include "Notices.h"
#include "ShmBuffer.h"

#include <wayland-cursor.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace wayland {

class Display;

class SurfaceHost : public desktop::NativeWindows, private Keyboard::Listener {
public:
	explicit SurfaceHost(Display& display);
	// Frees every surface, the strip and the pointer; the loop must have
	// stopped.
	~SurfaceHost();
	SurfaceHost(const SurfaceHost&) = delete;
	SurfaceHost& operator=(const SurfaceHost&) = delete;

	// Kit threads. Destroy under the delivery lock (Notices::Hold): no call
	// of the window's sink follows.
	desktop::WindowHandle Create(const desktop::WindowSpec& request,
		desktop::WindowSink* sink) override;
	void Destroy(desktop::WindowHandle window) override;
	void SetFrame(desktop::WindowHandle window, BRect frame) override;
	void Show(desktop::WindowHandle window) override;
	void Hide(desktop::WindowHandle window) override;
	void Present(desktop::WindowHandle window, const uint32* pixels, int32 width, int32 height,
		int32 stride) override;
	void WatchPointer(desktop::WindowHandle window, bool watch) override;
	uint64 CommittedFrames(desktop::WindowHandle window);
	// The seam's TakeKeyboard and ReleaseKeyboard (Desktop.h). Not on the
	// loop thread: each waits for the compositor.
	status_t TakeKeyboard(desktop::WindowHandle window);
	status_t ReleaseKeyboard(desktop::WindowHandle window);
	// The sink of a window still there, for the delivery.
	desktop::WindowSink* SinkOf(desktop::WindowHandle window) override;

	// The loop thread.
	void SeatPointer(wl_seat* seat, bool has);
	void SeatKeyboard(wl_seat* seat, bool has);
	// The pointer came onto `entered` (ours or not) with `serial`.
	void PointerEntered(uint32 serial, double sx, double sy, wl_surface* entered);
	// The outputs changed; with `mainGone`, our surfaces were on the one
	// that went and are made again on the next.
	void OutputsChanged(bool mainGone);
	std::vector<desktop::Delivery> TakeDeliveries();

	// For the listeners (loop thread).
	struct Surface;
	void Reconcile(Surface* surface);
	void Configured(Surface* surface);
	void Closed(Surface* surface);
	void Released(Surface* surface, wl_buffer* buffer);
	void FrameDone(Surface* surface, wl_callback* callback);
	void StripConfigured(zwlr_layer_surface_v1* layer, uint32 width);
	void StripClosed(zwlr_layer_surface_v1* layer);
	void PointerAt(double sx, double sy, wl_surface* entered);
	void PointerLeft();
	void PointerButton(uint32 button, bool down);
	// The compositor has handled the commit that made `window`'s surface
	// ask for the keyboard: held by then, or refused.
	void KeyboardChecked(wl_callback* callback);

private:
	// What the kit wants of a window (under the lock).
	struct Wanted {
		desktop::WindowSink* sink = nullptr;
		PixelRect geometry;   // the kit's frame, inside the border
		int32 border = 0;
		bool mapped = false, watching = false;
		// The latest frame, premultiplied ARGB, while `fresh`; else the
		// loop's previous one, kept for the next frame's pixels.
		std::vector<uint32> frame;
		int32 frameWidth = 0, frameHeight = 0;
		bool fresh = false;
		// The keyboard: wanted by the kit; a TakeKeyboard waiting for the
		// compositor, and the compositor's refusal it is to hear; a
		// KeyboardLost for the loop to tell (the window was hidden).
		bool keyboard = false, taking = false, refused = false, tellLost = false;
		bool changed = false;   // something for the loop to take
		bool gone = false;      // destroyed by the kit; the loop frees it
		uint64 committed = 0;   // frames handed to the compositor
	};
	struct Strip;

	template <typename Change>
	void Want(desktop::WindowHandle window, Change change);
	Wanted* Find(desktop::WindowHandle window);   // under the lock; NULL when gone

	// The loop thread (SurfaceHost.cpp, Surfaces.cpp).
	Surface* SurfaceOf(desktop::WindowHandle window);   // made on first use
	Surface* OfSurface(wl_surface* surface);
	bool Take(Surface* surface);
	void Free(desktop::WindowHandle window);
	void ReconcileAll();
	void MakeLayerSurface(Surface* s, const PixelRect& screen, const PixelRect& placed);
	// A buffer of the size the compositor holds none of, made or remade;
	// null when both are held.
	Buffer* IdleBuffer(Surface* s, int32 width, int32 height);
	void CommitFrame(Surface* s, const Crop& crop, const PixelRect& screen,
		const PixelRect& placed, int32 bufferScale, Buffer* buffer, const PixelRect& damage);
	void Counted(Surface* s);
	void DropSurface(Surface* s);
	void FreeSurface(Surface* s);
	// The strip (InputStrip.cpp).
	void ReconcileStrip();
	void DropStrip();
	// The pointer (SurfaceInput.cpp).
	void PointerMoved();
	void ReleasePointer();
	// The keyboard (SurfaceKeys.cpp).
	// Whether the keyboard came is read from its focus when the check comes.
	void KeyboardEntered(wl_surface*) override {}
	void KeyboardLeft(wl_surface* surface) override;
	void KeyPressed(wl_surface* surface, const desktop::KeyEvent& event) override;
	// The layer surface's interactivity brought in line with what is
	// wanted: with `commit`, committed at once (no new frame to carry it).
	void SetInteractivity(Surface* s, bool commit);
	void ReconcileKeyboards(desktop::WindowHandle taker);
	// A sync whose answer checks that `window` holds the keyboard it wants.
	void CheckKeyboard(desktop::WindowHandle window);
	// The keyboard wanted by `window` lost: told unless a TakeKeyboard is
	// waiting, which hears it refused. The loop, under the lock.
	void LoseKeyboard(Wanted* w, desktop::WindowHandle window);
	// The theme's arrow on our surface the pointer entered with `serial`.
	void SetArrow(uint32 serial);
	void LoadArrow();

	Display& display;

	std::mutex mutex;
	std::map<desktop::WindowHandle, Wanted> wanted;
	desktop::WindowHandle nextHandle = 1;
	bool keyboardPresent = false;   // the seat has a keyboard

	// loop
	std::map<desktop::WindowHandle, std::unique_ptr<Surface>> surfaces;
	std::unique_ptr<Strip> strip;
	std::vector<desktop::Delivery> deliveries;
	wl_pointer* pointer = nullptr;
	// The arrow, loaded at the first enter so start-up does not pay for it.
	bool arrowTried = false;
	wl_cursor_theme* cursorTheme = nullptr;   // null: no theme, the image left as it is
	wl_cursor_image* arrow = nullptr;         // the theme's
	wl_surface* cursorSurface = nullptr;
	desktop::WindowHandle pointerFocus = 0;   // 0: none of ours
	bool pointerOnStrip = false;
	BPoint pointerAt;
	uint32 buttons = 0;
	Keyboard keyboard{this};
	// Syncs sent after a commit that asked for the keyboard, by window.
	std::map<wl_callback*, desktop::WindowHandle> keyboardChecks;
};

}  // namespace wayland
