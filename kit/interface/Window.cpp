// BWindow: a looper with a native window, a view tree and a back buffer.
#include "Window.h"

#include "BitmapCache.h"
#include "Message.h"
#include "Painter.h"
#include "View.h"
#include "WindowState.h"
#include "WindowTerms.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {
// The panel colour behind every view.
const rgb_color kWindowColour = {216, 216, 216, 255};
// Bigger frames are a fault of the caller; clamped rather than allocated.
const int32 kMaxPixels = 16384;

// A coordinate cairo holds as a whole pixel: an integral double converts to
// fixed point exactly.
bool IsWhole(double v)
{
	return std::floor(v) == v;
}

int32 PixelExtent(float size)
{
	if (!(size >= 0))
		return 1;
	return std::min<int32>(kMaxPixels, (int32)std::floor(size) + 1);
}
}  // namespace

namespace kit {

WindowState::~WindowState()
{
	if (surface != nullptr)
		cairo_surface_destroy(surface);
}

void WindowState::Pointer(const desktop::PointerEvent& event)
{
	std::shared_ptr<LooperPort> target = port.lock();
	if (!target)
		return;
	uint32 what = event.kind == desktop::PointerEvent::kMoved ? B_MOUSE_MOVED
		: event.kind == desktop::PointerEvent::kButtonDown ? B_MOUSE_DOWN : B_MOUSE_UP;
	std::lock_guard<std::mutex> guard(motionMutex);
	if (what == B_MOUSE_MOVED && desk != nullptr && desk->CoalescePointerMotion()) {
		if (motionQueued && motionLast && latestMotion.overWindow == event.overWindow) {
			latestMotion = event;
			return;
		}
		if (!motionQueued) {
			motionQueued = true;
			motionLast = true;
			latestMotion = event;
			target->Post(std::make_unique<BMessage>(B_MOUSE_MOVED), 0);
			return;
		}
	}
	motionLast = false;
	auto message = std::make_unique<BMessage>(what);
	message->AddPoint("be:screen", event.screen);
	message->AddBool("be:over", event.overWindow);
	message->AddInt32("buttons", (int32)event.buttons);
	target->Post(std::move(message), 0);
}

void WindowState::CloseRequested()
{
	std::shared_ptr<LooperPort> target = port.lock();
	if (target)
		target->Post(std::make_unique<BMessage>(B_QUIT_REQUESTED), 0);
}

void WindowState::Exposed()
{
	std::shared_ptr<LooperPort> target = port.lock();
	if (target) {
		auto message = std::make_unique<BMessage>(kUpdateMessage);
		message->AddBool("be:all", true);
		target->Post(std::move(message), 0);
	}
}

void WindowState::Watch(int32 delta)
{
	int32 before = watchers;
	watchers += delta;
	if (desk != nullptr && (before == 0) != (watchers == 0))
		desk->WatchPointer(handle, watchers > 0);
}

void WindowState::MarkDirty()
{
	dirty = true;
	if (updatePosted)
		return;
	std::shared_ptr<LooperPort> target = port.lock();
	if (target && target->Post(std::make_unique<BMessage>(kUpdateMessage), 0) == B_OK)
		updatePosted = true;
}

bool WindowState::IsAttached(BView* view, uint64 serial) const
{
	auto found = attached.find(view);
	return found != attached.end() && found->second == serial;
}

void WindowState::Render()
{
	if (hidden || updatesDisabled > 0 || !dirty || desk == nullptr)
		return;
	dirty = false;
	std::lock_guard<std::recursive_mutex> guard(RenderMutex());
	if (!SizeBackBuffer(PixelExtent(frame.Width()), PixelExtent(frame.Height())))
		return;
	cairo_t* cr = cairo_create(surface);
	cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
	SetSource(cr, kWindowColour);
	cairo_paint(cr);
	cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
	std::vector<BView*> top = views;
	for (BView* view : top)
		DrawView(cr, view, view->Frame().LeftTop(), true);
	cairo_destroy(cr);
	BitmapCache::RenderDone();
	PushFrame();
}

// Every frame paints the whole buffer first, so what a reused buffer held
// does not matter. It grows with room to spare, and is given back for a
// smaller one when a frame needs less than half of it.
bool WindowState::SizeBackBuffer(int32 width, int32 height)
{
	if (surface != nullptr && cairo_image_surface_get_width(surface) == width
		&& cairo_image_surface_get_height(surface) == height)
		return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
	if (surface != nullptr)
		cairo_surface_destroy(surface);
	surface = nullptr;
	int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
	if (stride <= 0)
		return false;
	size_t needed = size_t(stride / 4) * size_t(height);
	if (needed > capacity || needed < capacity / 2) {
		pixels.reset();
		capacity = 0;
		size_t roomy = needed + needed / 4;
		pixels.reset(new (std::nothrow) uint32[roomy]);
		if (pixels == nullptr)
			return false;
		capacity = roomy;
	}
	surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.get()),
		CAIRO_FORMAT_ARGB32, width, height, stride);
	return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
}

void WindowState::PushFrame()
{
	cairo_surface_flush(surface);
	desk->PresentFrame(handle, frame,
		reinterpret_cast<const uint32*>(cairo_image_surface_get_data(surface)),
		cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface),
		cairo_image_surface_get_stride(surface));
}

}  // namespace kit

namespace kit {

void WindowState::DrawView(cairo_t* cr, BView* view, BPoint origin, bool wholeClip)
{
	BRect bounds = view->Bounds();
	double width = bounds.right + 1;
	double height = bounds.bottom + 1;
	if (width <= 0 || height <= 0)
		return;
	if ((view->Flags() & B_WILL_DRAW) != 0) {
		kit::Painter painter(cr, origin, width, height, wholeClip);
		rgb_color colour = view->ViewColor();
		if (colour != B_TRANSPARENT_COLOR)
			painter.FillBounds(colour);
		view->painter = &painter;
		view->Draw(bounds);
		view->painter = nullptr;
	}
	if (view->CountChildren() == 0)
		return;
	cairo_save(cr);
	cairo_translate(cr, origin.x, origin.y);
	cairo_rectangle(cr, 0, 0, width, height);
	cairo_clip(cr);
	// Whether the children's clip has whole-pixel edges: see Painter::FillBounds.
	double left = 0, top = 0;
	cairo_user_to_device(cr, &left, &top);
	bool childClipWhole = wholeClip && IsWhole(left) && IsWhole(top) && IsWhole(width)
		&& IsWhole(height);
	for (int32 i = 0; i < view->CountChildren(); i++) {
		BView* child = view->ChildAt(i);
		DrawView(cr, child, child->Frame().LeftTop(), childClipWhole);
	}
	cairo_restore(cr);
}

}  // namespace kit

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags,
	uint32 workspace)
	: BLooper(title), state(std::make_unique<kit::WindowState>())
{
	state->window = this;
	state->port = Port();
	state->title = title != NULL ? title : "";
	state->frame = frame;
	state->type = type;
	state->flags = flags;
	state->desk = desktop::Current();
	if (state->desk != nullptr) {
		desktop::WindowSpec request{state->title, frame, kit::LookOf(type),
			kit::FeelOf(state->feel), kit::FlagsOf(flags)};
		state->handle = state->desk->CreateWindow(request, state.get());
	}
	kit::RegisterWindow(Port());
}

BWindow::~BWindow()
{
	// No input may arrive for a window that is going.
	if (state->desk != nullptr)
		state->desk->DestroyWindow(state->handle);
	state->desk = nullptr;
	kit::UnregisterWindow(Port().get());
	while (!state->views.empty()) {
		BView* view = state->views.back();
		RemoveChild(view);
		delete view;
	}
}

void BWindow::Show()
{
	if (!state->hidden)
		return;
	state->hidden = false;
	state->dirty = true;
	// The first frame is ready before the window appears: no empty flash.
	state->Render();
	if (state->desk != nullptr)
		state->desk->ShowWindow(state->handle);
	Run();
}

void BWindow::Hide()
{
	if (state->hidden)
		return;
	state->hidden = true;
	if (state->desk != nullptr)
		state->desk->HideWindow(state->handle);
	state->ClearPointer();
}

bool BWindow::IsHidden() const
{
	return state->hidden;
}

void BWindow::Quit()
{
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
	if (target != this) {
		BLooper::DispatchMessage(message, target);
		state->Render();
		return;
	}
	switch (message->what) {
		case B_MOUSE_MOVED:
		case B_MOUSE_UP:
		case B_MOUSE_DOWN: {
			BPoint screen;
			bool over;
			if (message->what == B_MOUSE_MOVED && message->IsEmpty()) {
				std::lock_guard<std::mutex> guard(state->motionMutex);
				screen = state->latestMotion.screen;
				over = state->latestMotion.overWindow;
				state->motionQueued = false;
			} else if (message->FindPoint("be:screen", &screen) != B_OK
				|| message->FindBool("be:over", &over) != B_OK)
				break;
			if (message->what == B_MOUSE_MOVED)
				state->PointerMoved(screen, over);
			else
				state->Button(screen, message->what == B_MOUSE_DOWN);
			break;
		}
		case kit::kUpdateMessage: {
			state->updatePosted = false;
			bool all;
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
		case B_QUIT_REQUESTED:
			if (QuitRequested())
				Quit();
			return;
		default:
			BLooper::DispatchMessage(message, target);
			break;
	}
	state->Render();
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
	state->frame.OffsetTo(x, y);
	if (state->desk != nullptr)
		state->desk->SetWindowFrame(state->handle, state->frame);
}

void BWindow::ResizeBy(float dx, float dy)
{
	ResizeTo(state->frame.Width() + dx, state->frame.Height() + dy);
}

void BWindow::ResizeTo(float width, float height)
{
	state->frame.right = state->frame.left + width;
	state->frame.bottom = state->frame.top + height;
	if (state->desk != nullptr)
		state->desk->SetWindowFrame(state->handle, state->frame);
	state->MarkDirty();
}

BRect BWindow::Frame() const
{
	return state->frame;
}

BRect BWindow::Bounds() const
{
	return BRect(0, 0, state->frame.Width(), state->frame.Height());
}

void BWindow::AddChild(BView* child, BView* before)
{
	if (child == NULL || child->Window() != NULL || child->Parent() != NULL)
		return;
	auto at = std::find(state->views.begin(), state->views.end(), before);
	state->views.insert(before != NULL ? at : state->views.end(), child);
	state->Attach(child);
	state->MarkDirty();
}

bool BWindow::RemoveChild(BView* child)
{
	auto found = std::find(state->views.begin(), state->views.end(), child);
	if (child == NULL || found == state->views.end())
		return false;
	state->views.erase(found);
	state->Detach(child);
	state->MarkDirty();
	return true;
}

int32 BWindow::CountChildren() const
{
	return (int32)state->views.size();
}

BView* BWindow::ChildAt(int32 index) const
{
	if (index < 0 || index >= (int32)state->views.size())
		return NULL;
	return state->views[index];
}

void BWindow::SetFeel(window_feel feel)
{
	state->feel = feel;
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
	if (state->updatesDisabled > 0)
		state->updatesDisabled--;
	if (state->updatesDisabled == 0 && state->dirty)
		state->MarkDirty();
}

void BWindow::UpdateIfNeeded()
{
	state->Render();
}
