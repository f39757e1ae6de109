// BWindow: a looper with a native window, a view tree and a back buffer.
#include "Window.h"

#include "Desktop.h"
#include "FrameRenderer.h"
#include "Message.h"
#include "PixelScale.h"
#include "View.h"
#include "ViewTree.h"
#include "WindowCore.h"
#include "WindowTerms.h"
#include "app/LooperPort.h"
#include "accessibility/Accessibility.h"
#include "accessibility/WindowCapture.h"
#include "app/WindowRegistry.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace kit {

void WindowCore::Pointer(const desktop::PointerEvent& event)
{
	// The port is held weakly: once it is gone, events are dropped.
	std::shared_ptr<LooperPort> target = port.lock();
	if (!target)
		return;
	uint32 what = event.kind == desktop::PointerEvent::kMoved ? B_MOUSE_MOVED
		: event.kind == desktop::PointerEvent::kButtonDown ? B_MOUSE_DOWN : B_MOUSE_UP;
	desktop::PointerEvent inKitPixels = event;
	inKitPixels.screen = FromScreenPixels(event.screen, scale);
	std::unique_ptr<BMessage> message;
	{
		std::lock_guard<std::mutex> guard(motionMutex);
		if (what == B_MOUSE_MOVED && desk != nullptr && desk->CoalescePointerMotion()) {
			// Take motions A and B, a press, then motion C, all before the window thread runs. A
			// posts an empty message, B only replaces its point, the press ends the merging, and C
			// gets a message with its own point. A change of overWindow also gets its own message,
			// so entering or leaving is not merged away.
			if (motionQueued && motionLast && latestMotion.overWindow == event.overWindow) {
				latestMotion = inKitPixels;
				return;
			}
			if (!motionQueued) {
				motionQueued = true;
				motionLast = true;
				latestMotion = inKitPixels;
				message = std::make_unique<BMessage>(B_MOUSE_MOVED);
			}
		}
		if (!message) {
			// The queued motion keeps the point it has now. Until it is dispatched, motionQueued
			// stays true and later motions carry their own points.
			motionLast = false;
			message = std::make_unique<BMessage>(what);
			message->AddPoint("be:screen", inKitPixels.screen);
			message->AddBool("be:over", event.overWindow);
			message->AddInt32("buttons", (int32)event.buttons);
		}
	}
	// Posted once the motion lock is free: the window thread, woken, takes
	// it at once instead of sleeping on it again. The desktop's one thread
	// calls this, so posts keep the order the lock saw.
	target->Post(std::move(message), 0);
}

void WindowCore::CloseRequested()
{
	// This only asks: the window thread calls QuitRequested() before anything closes.
	std::shared_ptr<LooperPort> target = port.lock();
	if (target)
		target->Post(std::make_unique<BMessage>(B_QUIT_REQUESTED), 0);
}

void WindowCore::Exposed()
{
	std::shared_ptr<LooperPort> target = port.lock();
	if (target) {
		// This runs on the desktop's thread, so it leaves `dirty` alone; "be:all" has the window
		// thread set it in DispatchMessage.
		auto message = std::make_unique<BMessage>(kUpdateMessage);
		message->AddBool("be:all", true);
		target->Post(std::move(message), 0);
	}
}

void WindowCore::WatchPointer(bool watch)
{
	if (desk != nullptr)
		desk->WatchPointer(handle, watch);
}

void WindowCore::Invalidate()
{
	// Set even when no message can be posted, so the next Render still draws. Further calls before
	// the update is dispatched share the one message.
	dirty = true;
	if (updatePosted)
		return;
	std::shared_ptr<LooperPort> target = port.lock();
	// A failed post leaves the flag false, so the next Invalidate tries again.
	if (target && target->Post(std::make_unique<BMessage>(kUpdateMessage), 0) == B_OK)
		updatePosted = true;
}

void WindowCore::Render()
{
	// Returning here keeps `dirty` set, so what changed while hidden or disabled is drawn later.
	if (hidden || updatesDisabled > 0 || !dirty || desk == nullptr)
		return;
	// Cleared before drawing: an Invalidate made during the drawing sets it again and is not lost.
	dirty = false;
	renderer.Render(desk, handle, frame, tree.Top(), scale);
}

void WindowCore::Publish(const BWindow* window)
{
	if (AccessibilityOn())
		PublishWindow(accessibleId, CaptureWindow(window, accessibleId, port, scale));
}

void WindowCore::DispatchPointer(const BMessage* message)
{
	BPoint screen;
	bool over;
	if (message->what == B_MOUSE_MOVED && message->IsEmpty()) {
		// The desktop's thread may be writing latestMotion. The point is read and motionQueued
		// cleared under one lock; if it were cleared later, a motion in between would be merged
		// into a message already read, and lost.
		std::lock_guard<std::mutex> guard(motionMutex);
		screen = latestMotion.screen;
		over = latestMotion.overWindow;
		motionQueued = false;
	} else if (message->FindPoint("be:screen", &screen) != B_OK
		|| message->FindBool("be:over", &over) != B_OK)
		return;
	// Motion goes through even while hidden, since PointerMoved then turns inside views into
	// exits. Buttons are dropped.
	if (message->what == B_MOUSE_MOVED)
		tree.PointerMoved(screen, over, frame, hidden);
	else if (!hidden)
		tree.Button(screen, message->what == B_MOUSE_DOWN);
}

BView* WindowCore::Addressed(const BMessage* message)
{
	int64 serial;
	if (message->FindInt64("be:serial", &serial) != B_OK)
		return nullptr;
	return tree.Find((uint64)serial);
}

// A screen reader's press is a click at the view's centre, so it takes the
// pointer's own path to the view under that point.
void WindowCore::Press(const BMessage* message)
{
	BView* view = hidden ? nullptr : Addressed(message);
	if (view == nullptr)
		return;
	BRect area = view->ConvertToScreen(view->Bounds());
	BPoint centre((area.left + area.right) / 2, (area.top + area.bottom) / 2);
	tree.Button(centre, true);
	// The view is looked up again for the release, so if MouseDown changed the views, MouseUp goes
	// to the one now at that point.
	tree.Button(centre, false);
}

}  // namespace kit

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags,
	uint32 workspace)
	: BLooper(title), state(std::make_unique<kit::WindowCore>(this))
{
	// All that the sink methods use, the port and scale above all, is set before CreateWindow
	// hands the sink over, as events may arrive from then on.
	state->port = Port();
	state->title = title != NULL ? title : "";
	state->frame = frame;
	state->type = type;
	state->flags = flags;
	state->desk = desktop::Current();
	state->scale = kit::DesktopScale(state->desk);
	// Without a desktop `desk` stays null; the window keeps its views and state, and the calls to
	// the native window are skipped.
	if (state->desk != nullptr) {
		desktop::WindowSpec request{state->title, kit::ToScreenPixels(frame, state->scale),
			kit::LookOf(type), kit::FeelOf(state->feel), kit::FlagsOf(flags)};
		state->handle = state->desk->CreateWindow(request, state.get());
	}
	kit::RegisterWindow(Port());
}

BWindow::~BWindow()
{
	// No input may arrive for a window that is going.
	if (state->desk != nullptr)
		state->desk->DestroyWindow(state->handle);
	// Null before the views go: detaching the last pointer watcher calls WatchPointer, which must
	// not use the destroyed handle.
	state->desk = nullptr;
	kit::UnregisterWindow(Port().get());
	if (kit::AccessibilityOn())
		kit::PublishWindow(state->accessibleId, {});
	// The window owns the views still in it. Top() is read afresh each turn, as a detach hook may
	// remove others, and each view is detached while still whole, then deleted.
	while (!state->tree.Top().empty()) {
		BView* view = state->tree.Top().back();
		RemoveChild(view);
		delete view;
	}
}

void BWindow::Show()
{
	if (!state->hidden)
		return;
	// Both must be set before Render, which returns at once for a hidden or clean window.
	state->hidden = false;
	state->dirty = true;
	// The first frame is ready before the window appears: no empty flash.
	state->Render();
	if (state->desk != nullptr)
		state->desk->ShowWindow(state->handle);
	state->Publish(this);
	Run();
}

void BWindow::Hide()
{
	if (state->hidden)
		return;
	state->hidden = true;
	if (state->desk != nullptr)
		state->desk->HideWindow(state->handle);
	// With the marks cleared, a motion still queued causes no B_EXITED_VIEW after the hide.
	state->tree.ClearPointer();
	state->Publish(this);
}

bool BWindow::IsHidden() const
{
	return state->hidden;
}

void BWindow::Quit()
{
	// The native window disappears at once, without waiting for the destructor. Nothing here
	// touches `state` after BLooper::Quit(), which may delete the window.
	if (!state->hidden) {
		state->hidden = true;
		if (state->desk != nullptr)
			state->desk->HideWindow(state->handle);
	}
	BLooper::Quit();
}

bool BWindow::QuitRequested()
{
	return true;
}

void BWindow::MessageReceived(BMessage* message)
{
}

void BWindow::WindowActivated(bool active)
{
}

void BWindow::DispatchMessage(BMessage* message, BHandler* target)
{
	// A message for a view or other handler skips the switch, but still ends with the same Render
	// and Publish, so what its handler changed is shown.
	if (target != this) {
		BLooper::DispatchMessage(message, target);
		state->Render();
		state->Publish(this);
		return;
	}
	switch (message->what) {
		case B_MOUSE_MOVED:
		case B_MOUSE_UP:
		case B_MOUSE_DOWN:
			state->DispatchPointer(message);
			break;
		case B_KEY_DOWN:
			state->DispatchKey(message);
			break;
		case kit::kKeyboardLostMessage:
			state->LoseKeyboard(this, message);
			break;
		case kit::kUpdateMessage: {
			// Cleared before the Render below, so an Invalidate from here on posts a new message.
			state->updatePosted = false;
			bool all;
			// Only the presence of "be:all" counts, not its value. A plain update needs nothing
			// more, as Invalidate has already set `dirty`.
			if (message->FindBool("be:all", &all) == B_OK)
				state->dirty = true;
			break;
		}
		case B_WINDOW_ACTIVATED: {
			bool active;
			if (message->FindBool("active", &active) == B_OK)
				WindowActivated(active);
			break;
		}
		case kit::kAccessiblePress:
			state->Press(message);
			break;
		case B_ACCESSIBLE_FOCUS_REQUESTED:
			// Even while hidden: taking the focus may bring the window back.
			if (BView* view = state->Addressed(message))
				BLooper::DispatchMessage(message, view);
			break;
		case B_QUIT_REQUESTED:
			if (QuitRequested())
				Quit();
			// Returns instead of breaking: after Quit() the window may be gone, and the lines
			// below use `state`.
			return;
		default:
			BLooper::DispatchMessage(message, target);
			break;
	}
	state->Render();
	state->Publish(this);
}

void BWindow::MoveBy(float dx, float dy)
{
	MoveTo(state->frame.left + dx, state->frame.top + dy);
}

void BWindow::MoveTo(BPoint where)
{
	MoveTo(where.x, where.y);
}

void BWindow::MoveTo(float x, float y)
{
	// Moving changes no view's content, so unlike ResizeTo this does not invalidate.
	state->frame.OffsetTo(x, y);
	if (state->desk != nullptr)
		state->desk->SetWindowFrame(state->handle, kit::ToScreenPixels(state->frame, state->scale));
}

void BWindow::ResizeBy(float dx, float dy)
{
	ResizeTo(state->frame.Width() + dx, state->frame.Height() + dy);
}

void BWindow::ResizeTo(float width, float height)
{
	// Width is the distance between the edges: left 10 and width 99 give right 109, and Width()
	// gives 99 back, which ResizeBy relies on.
	state->frame.right = state->frame.left + width;
	state->frame.bottom = state->frame.top + height;
	if (state->desk != nullptr)
		state->desk->SetWindowFrame(state->handle, kit::ToScreenPixels(state->frame, state->scale));
	state->Invalidate();
}

BRect BWindow::Frame() const
{
	return state->frame;
}

BRect BWindow::Bounds() const
{
	// The frame moved to the origin: (10, 20, 109, 69) gives (0, 0, 99, 49).
	return BRect(0, 0, state->frame.Width(), state->frame.Height());
}

void BWindow::AddChild(BView* child, BView* before)
{
	state->tree.AddTop(child, before);
}

bool BWindow::RemoveChild(BView* child)
{
	return state->tree.RemoveTop(child);
}

int32 BWindow::CountChildren() const
{
	return (int32)state->tree.Top().size();
}

BView* BWindow::ChildAt(int32 index) const
{
	if (index < 0 || index >= CountChildren())
		return NULL;
	return state->tree.Top()[index];
}

kit::ViewTree* BWindow::Tree() const
{
	return &state->tree;
}

void BWindow::PublishAccessible()
{
	state->Publish(this);
}

void BWindow::SetFeel(window_feel feel)
{
	state->feel = feel;
	// The desktop takes feel and flags in one call, so each setter sends the stored value of the
	// other along.
	if (state->desk != nullptr)
		state->desk->SetWindowFeel(state->handle, kit::FeelOf(feel), kit::FlagsOf(state->flags));
}

window_feel BWindow::Feel() const
{
	return state->feel;
}

void BWindow::SetFlags(uint32 flags)
{
	state->flags = flags;
	if (state->desk != nullptr)
		state->desk->SetWindowFeel(state->handle, kit::FeelOf(state->feel), kit::FlagsOf(flags));
}

uint32 BWindow::Flags() const
{
	return state->flags;
}

window_type BWindow::Type() const
{
	return state->type;
}

const char* BWindow::Title() const
{
	return state->title.c_str();
}

void BWindow::DisableUpdates()
{
	state->updatesDisabled++;
}

void BWindow::EnableUpdates()
{
	// Calls nest: two disables need two enables. A surplus enable is ignored, so the count stays
	// at zero or above.
	if (state->updatesDisabled > 0)
		state->updatesDisabled--;
	// Render skipped the changes made meanwhile; this has an update message posted to draw them,
	// unless one is already queued.
	if (state->updatesDisabled == 0 && state->dirty)
		state->Invalidate();
}

void BWindow::UpdateIfNeeded()
{
	// Draws now, in the caller's thread. An update message still queued then finds `dirty` false
	// and draws nothing, unless something changed since.
	state->Render();
	state->Publish(this);
}

void BWindow::SetAccessibleRole(accessible_role role)
{
	// Only stored: nothing is published until the next Publish, after a message or through
	// PublishAccessible().
	state->accessibleRole = role;
}

accessible_role BWindow::AccessibleRole() const
{
	return state->accessibleRole;
}

void BWindow::SetAccessibleName(const char* name)
{
	// Null is stored as an empty name, since a std::string cannot be assigned a null pointer.
	state->accessibleName = name != NULL ? name : "";
}

const char* BWindow::AccessibleName() const
{
	// Points into the window's own string, so it is good only until the next SetAccessibleName or
	// the window's end.
	return state->accessibleName.c_str();
}
