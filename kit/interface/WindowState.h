// A window's state behind BWindow: geometry, its views, its native window
// and its back buffer. Touched under the window's lock, except the sink
// methods, which the desktop calls on its own thread and which only post.
#pragma once

#include "Desktop.h"
#include "InterfaceDefs.h"
#include "Rect.h"
#include "app/LooperPort.h"

#include <cairo.h>

#include <atomic>
#include <mutex>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class BView;
class BWindow;

namespace kit {

enum : uint32 { kUpdateMessage = '_UPD' };

struct WindowState : desktop::WindowSink {
	BWindow* window = nullptr;
	std::weak_ptr<LooperPort> port;
	desktop::Desktop* desk = nullptr;
	desktop::WindowHandle handle = 0;

	std::string title;
	BRect frame;
	window_type type = B_TITLED_WINDOW;
	window_feel feel = B_NORMAL_WINDOW_FEEL;
	uint32 flags = 0;
	bool hidden = true;

	std::vector<BView*> views;                    // top views, in order
	std::unordered_map<BView*, uint64> attached;  // every attached view, by serial
	int32 watchers = 0;                           // attached views with B_POINTER_EVENTS

	bool dirty = true;
	bool updatePosted = false;
	int32 updatesDisabled = 0;
	cairo_surface_t* surface = nullptr;
	// The back buffer's memory, kept across resizes: the dock resizes its
	// window by a few pixels on every animation frame.
	std::unique_ptr<uint32[]> pixels;
	size_t capacity = 0;   // in pixels

	// Pointer motion is coalesced: while one motion message waits last in the
	// queue, later motions of the same kind only replace its point. Anything
	// posted after it ends the merging, so events never change order.
	std::mutex motionMutex;
	bool motionQueued = false;
	bool motionLast = false;
	desktop::PointerEvent latestMotion{};

	~WindowState() override;

	// desktop::WindowSink, on the desktop's thread
	void Pointer(const desktop::PointerEvent& event) override;
	void CloseRequested() override;
	void Exposed() override;

	void Attach(BView* view);
	void Detach(BView* view);
	void Watch(int32 delta);
	void MarkDirty();
	void Render();
	bool SizeBackBuffer(int32 width, int32 height);
	void PushFrame();
	bool IsAttached(BView* view, uint64 serial) const;

	void PointerMoved(BPoint screen, bool over);
	void Button(BPoint screen, bool down);
	void ClearPointer();
	// `wholeClip`: cr's clip has only whole-pixel edges, or there is none.
	static void DrawView(cairo_t* cr, BView* view, BPoint origin, bool wholeClip);
};

}  // namespace kit
