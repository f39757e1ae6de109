// A window's views: the top views in order, which views are attached (and
// still the same view: a serial tells a new view at an old address), how
// many watch the pointer, and where the window's pointer input goes.
// Used under the window's lock only.
#pragma once

#include "Rect.h"

#include <unordered_map>
#include <vector>

class BView;
class BWindow;

namespace kit {

class ViewTree {
public:
	// What the tree needs of its window.
	class Host {
	public:
		// Something in the tree must be drawn again.
		virtual void Invalidate() = 0;
		// The first view started, or the last one stopped, watching the pointer.
		virtual void WatchPointer(bool watch) = 0;

	protected:
		~Host() = default;
	};

	ViewTree(BWindow* window, Host* host) : window(window), host(host) {}
	ViewTree(const ViewTree&) = delete;
	ViewTree& operator=(const ViewTree&) = delete;

	// Top views. Add ignores a view that already has a window or a parent.
	void AddTop(BView* view, BView* before);
	bool RemoveTop(BView* view);
	const std::vector<BView*>& Top() const { return views; }

	// A view and its subtree join or leave the window.
	void Attach(BView* view);
	void Detach(BView* view);
	// A view's pointer watching changed by `delta` (+1 on, -1 off).
	void Watch(int32 delta);
	void Invalidate() { host->Invalidate(); }
	// A view's serial, and the attached view that has one (null if none).
	uint64 SerialOf(const BView* view) const;
	BView* Find(uint64 serial) const;

	// The view keyboard mode is on, which a screen reader hears of as
	// focused; null for none. A view not attached is refused (false), and
	// the focus goes with its view when that leaves the window.
	bool SetFocus(BView* view);
	BView* Focus() const { return focus; }

	// Pointer input, in screen coordinates, for a window at `frame`.
	void PointerMoved(BPoint screen, bool over, BRect frame, bool hidden);
	void Button(BPoint screen, bool down);
	// The window hid: no view has the pointer inside any more.
	void ClearPointer();

private:
	bool IsAttached(BView* view, uint64 serial) const;

	BWindow* window;
	Host* host;
	std::vector<BView*> views;                    // top views, in order
	std::unordered_map<BView*, uint64> attached;  // every attached view, by serial
	int32 watchers = 0;                           // attached views with B_POINTER_EVENTS
	BView* focus = nullptr;                       // attached, or null
};

}  // namespace kit
