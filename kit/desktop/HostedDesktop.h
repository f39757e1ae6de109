// The seam's window calls and notices, written once for the desktops whose
// windows live in a host part of their own (X11: WindowHost; Wayland:
// SurfaceHost). Each of those desktops keeps only what its protocol makes
// different: its loop, its roster, its screen.
//
// Threads. The window calls come from kit threads and go straight to the
// host, which serialises them under its own leaf lock. Tell runs on the
// desktop's loop thread. DestroyWindow takes the delivery lock before the
// host forgets the window, so no call of its sink follows the return.
#pragma once

#include "Desktop.h"
#include "Notices.h"

#include <vector>

namespace desktop {

// What a desktop's host of native windows does for the seam. Kit threads,
// but SinkOf (the loop's, while it tells). A handle the host does not know
// (gone, or never made) is ignored; SinkOf gives NULL for it.
class NativeWindows {
public:
	virtual ~NativeWindows() = default;
	virtual WindowHandle Create(const WindowSpec& request, WindowSink* sink) = 0;
	virtual void Destroy(WindowHandle window) = 0;
	virtual void SetFrame(WindowHandle window, BRect frame) = 0;
	virtual void Show(WindowHandle window) = 0;
	virtual void Hide(WindowHandle window) = 0;
	virtual void Present(WindowHandle window, const uint32* pixels, int32 width,
		int32 height, int32 stride) = 0;
	virtual void WatchPointer(WindowHandle window, bool watch) = 0;
	virtual WindowSink* SinkOf(WindowHandle window) = 0;
};

class HostedDesktop : public Desktop {
public:
	WindowHandle CreateWindow(const WindowSpec& request, WindowSink* sink) final;
	void DestroyWindow(WindowHandle window) final;
	void SetWindowFrame(WindowHandle window, BRect frame) final;
	void ShowWindow(WindowHandle window) final;
	void HideWindow(WindowHandle window) final;
	void PresentFrame(WindowHandle window, BRect frame, const uint32* pixels, int32 width,
		int32 height, int32 stride) final;
	void WatchPointer(WindowHandle window, bool watch) final;
	void SetScreenSink(ScreenSink* sink) final;
	void SetRosterSink(RosterSink* sink) final;

protected:
	// The host the window calls go to; set by the desktop before any kit
	// call, and kept until after the last.
	void SetWindows(NativeWindows* windows) { this->windows = windows; }
	// Tells `deliveries` under the delivery lock: the roster's to the roster
	// sink, the rest to their window's sink, with pointer points multiplied
	// by `scale` (host pixels to screen pixels). The loop thread.
	void Tell(const std::vector<Delivery>& deliveries, float scale = 1.0f);

	// The sinks, under the delivery lock: held while a sink runs, so that
	// DestroyWindow and SetRosterSink can promise no call after they return.
	Notices notices;

private:
	NativeWindows* windows = nullptr;
};

}  // namespace desktop
