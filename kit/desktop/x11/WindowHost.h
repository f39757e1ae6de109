// Our own windows on X: created, placed, stacked, shown and hidden; frames
// presented through a pixmap; pointer input over them and, while one
// watches, anywhere on the screen; exposure.
//
// Threads: kit threads create, place, show, present and destroy; the loop
// thread hands in pointer and exposure events, asks for the global pointer
// and restacks. One lock over the windows, a leaf: never held while a sink
// runs or while waiting for a reply. Sinks are never called from here: what
// is to be told goes into a Pass, which the loop delivers.
#pragma once

#include "Connection.h"
#include "Desktop.h"
#include "HostedDesktop.h"
#include "Pass.h"
#include "PixelCover.h"

#include <map>
#include <memory>
#include <mutex>

namespace x11 {

class WindowHost : public desktop::NativeWindows {
public:
	// Pixels a window occupies for a kit frame: the shared cover rule,
	// clamped to what X can express.
	using Geometry = desktop::PixelRect;
	static Geometry GeometryFor(BRect frame);

	explicit WindowHost(Connection& connection);
	// Frees every window still there; the connection must still be open.
	~WindowHost();
	WindowHost(const WindowHost&) = delete;
	WindowHost& operator=(const WindowHost&) = delete;

	// Kit threads.
	desktop::WindowHandle Create(const desktop::WindowSpec& request,
		desktop::WindowSink* sink) override;
	void Destroy(desktop::WindowHandle window) override;
	void SetFrame(desktop::WindowHandle window, BRect frame) override;
	void Show(desktop::WindowHandle window) override;
	void Hide(desktop::WindowHandle window) override;
	void Present(desktop::WindowHandle window, const uint32* pixels, int32 width, int32 height,
		int32 stride) override;
	void WatchPointer(desktop::WindowHandle window, bool watch) override;
	uint32 XWindow(desktop::WindowHandle window);
	// The sink of a window still there, for the loop's delivery.
	desktop::WindowSink* SinkOf(desktop::WindowHandle window) override;

	// The loop thread.
	void HandlePointer(const xcb_generic_event_t* event, Pass* pass);
	void HandleExpose(const xcb_expose_event_t* event, Pass* pass);
	// A managed window mapped, moved in the stack or circulated (a notice
	// on the root): our windows float above it again.
	void HandleStacking(const xcb_generic_event_t* event, Pass* pass);
	void GlobalPointer(Pass* pass);
	// The frame our windows stay just below (0: they float on top); true
	// when it changed.
	bool SetCover(xcb_window_t cover);
	// Our shown windows on top again (or just below the cover), the last
	// shown highest. Any thread.
	void Restack();

private:
	struct Native;
	Native* Find(desktop::WindowHandle handle);
	Native* FindByWindow(xcb_window_t window);
	void Track(Native* native, bool tracking, Pass* pass);
	void SelectRawMotion();
	// The window's geometry (and with `restack`, its place in the stack) sent.
	void Place(Native* native, bool restack);
	void Label(xcb_window_t window, const std::string& title);
	void Upload(xcb_pixmap_t pixmap, xcb_gcontext_t gc, const uint32* pixels, int32 width,
		int32 height, int32 stride);

	Connection& connection;
	xcb_connection_t* c;

	std::mutex mutex;
	std::map<desktop::WindowHandle, std::unique_ptr<Native>> natives;
	desktop::WindowHandle nextHandle = 1;
	uint64 showCounter = 0;
	bool rawMotionSelected = false;
	xcb_window_t coverFrame = 0;
};

}  // namespace x11
