// A window on the desktop, with its own looper thread and a tree of views.
//
// A new window is hidden; its first Show starts its thread, and messages
// posted before that wait in the queue. Geometry calls take effect at once.
// Every call below except PostMessage expects the caller to hold the lock
// (the window's own thread holds it while it dispatches). The window draws
// its views into its own back buffer and hands the finished frame to the
// desktop: after every dispatched message when something is invalid, or at
// once in UpdateIfNeeded.
//
// Pointer input from the desktop arrives as messages in the window's queue;
// the window works out each view's transit from them (see View.h).
#pragma once

#include "AccessibleDefs.h"
#include "GraphicsDefs.h"
#include "InterfaceDefs.h"
#include "Looper.h"
#include "Rect.h"

#include <memory>

class BView;

namespace kit { struct WindowCore; class ViewTree; }

class BWindow : public BLooper {
public:
	BWindow(BRect frame, const char* title, window_type type, uint32 flags,
		uint32 workspace = B_CURRENT_WORKSPACE);
	virtual ~BWindow();

	virtual void Show();
	virtual void Hide();
	bool IsHidden() const;   // safe without the lock: a thread that alone hides may ask

	virtual void Quit();
	virtual bool QuitRequested();
	virtual void MessageReceived(BMessage* message);
	virtual void DispatchMessage(BMessage* message, BHandler* target);
	virtual void WindowActivated(bool active);   // false: the keyboard was lost

	void MoveBy(float dx, float dy);
	void MoveTo(BPoint where);
	void MoveTo(float x, float y);
	void ResizeBy(float dx, float dy);
	void ResizeTo(float width, float height);
	BRect Frame() const;    // in screen coordinates
	BRect Bounds() const;   // (0, 0, width, height)

	void AddChild(BView* child, BView* before = NULL);
	bool RemoveChild(BView* child);   // false, and nothing happens, for a view that is not a child
	int32 CountChildren() const;
	BView* ChildAt(int32 index) const;

	void SetFeel(window_feel feel);
	window_feel Feel() const;
	void SetFlags(uint32 flags);      // replaces every flag
	uint32 Flags() const;
	window_type Type() const;
	const char* Title() const;

	// What the window is to a screen reader (AccessibleDefs.h); none by default.
	void SetAccessibleRole(accessible_role role);
	accessible_role AccessibleRole() const;
	void SetAccessibleName(const char* name);
	const char* AccessibleName() const;

	// The keyboard, for a window that takes no focus: while held, the keys
	// pressed go to CurrentFocus() (KeyDown), and to no other program; the
	// window that had the focus keeps it, and has the keys again after
	// ReleaseKeyboard. TakeKeyboard: B_OK once held, B_BUSY while another
	// program holds it, B_BAD_VALUE while the window is hidden, B_UNSUPPORTED
	// where the desktop cannot. A keyboard that goes without ReleaseKeyboard
	// (another program took it, the window hid) is told by
	// WindowActivated(false), once.
	status_t TakeKeyboard();
	void ReleaseKeyboard();
	bool HoldsKeyboard() const;
	BView* CurrentFocus() const;   // NULL when no view is the focus

	void DisableUpdates();
	void EnableUpdates();
	// Draws every pending update before it returns.
	void UpdateIfNeeded();

	// kit-internal: the views' way to their window
	kit::ViewTree* Tree() const;
	// kit-internal: hands the accessibility bridge the window's part of its tree
	void PublishAccessible();

private:
	std::unique_ptr<kit::WindowCore> state;
};
