// The inside of a BWindow, shared by the files that make it up: Window.cpp
// (the window, its views, drawing and the pointer) and WindowKeyboard.cpp
// (the keyboard and the focus view).
#pragma once

#include "Desktop.h"
#include "FrameRenderer.h"
#include "InterfaceDefs.h"
#include "ViewTree.h"
#include "accessibility/Accessibility.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class BMessage;
class BWindow;

namespace kit {

class LooperPort;

enum : uint32 {
	kUpdateMessage = '_UPD',
	// The desktop took the keyboard back: "be:turn" (int32), the TakeKeyboard it ends.
	kKeyboardLostMessage = '_KBL',
};

// The window's side towards the desktop and its looper: the native window,
// the sink its input arrives through, and when to draw. Touched under the
// window's lock, except the sink methods, which the desktop calls on its own
// thread and which only post.
struct WindowCore : desktop::WindowSink, ViewTree::Host {
	explicit WindowCore(BWindow* window) : tree(window, this) {}

	std::weak_ptr<LooperPort> port;
	desktop::Desktop* desk = nullptr;
	desktop::WindowHandle handle = 0;
	int32 scale = 1;   // screen pixels per kit pixel, the desktop's at creation

	std::string title;
	BRect frame;
	window_type type = B_TITLED_WINDOW;
	window_feel feel = B_NORMAL_WINDOW_FEEL;
	uint32 flags = 0;
	// Written under the window's lock; read without it too (IsHidden).
	std::atomic<bool> hidden{true};

	ViewTree tree;
	FrameRenderer renderer;
	bool dirty = true;
	bool updatePosted = false;
	int32 updatesDisabled = 0;

	accessible_role accessibleRole = B_ACCESSIBLE_NONE;
	std::string accessibleName;
	uint64 accessibleId = NewAccessibleId();

	// Pointer motion is coalesced: while one motion message waits last in the
	// queue, later motions of the same kind only replace its point. Anything
	// posted after it ends the merging, so events never change order.
	std::mutex motionMutex;
	bool motionQueued = false;
	bool motionLast = false;
	desktop::PointerEvent latestMotion{};

	// Whether the window holds the keyboard, and which TakeKeyboard holds
	// it: a loss told for an earlier one, still queued, is old news.
	bool holdsKeyboard = false;
	std::atomic<int32> keyboardTurn{0};

	// desktop::WindowSink, on the desktop's thread
	void Pointer(const desktop::PointerEvent& event) override;
	void CloseRequested() override;
	void Exposed() override;
	void Key(const desktop::KeyEvent& event) override;
	void KeyboardLost() override;

	// ViewTree::Host
	void Invalidate() override;
	void WatchPointer(bool watch) override;

	void Render();
	// Hands the bridge a fresh copy of the window's part of the tree.
	void Publish(const BWindow* window);
	void Press(const BMessage* message);
	// The view a screen reader's message names by serial; null when gone.
	BView* Addressed(const BMessage* message);
	// Pointer messages to the views' transits and buttons.
	void DispatchPointer(const BMessage* message);
	// B_KEY_DOWN to the focus view; kKeyboardLostMessage to the window.
	void DispatchKey(const BMessage* message);
	void LoseKeyboard(BWindow* window, const BMessage* message);
};

}  // namespace kit
