// ViewTree: attaching and detaching, pointer watchers, hit testing and
// pointer transits.
#include "ViewTree.h"

#include "View.h"
#include "Window.h"

#include <algorithm>
#include <functional>

namespace kit {

namespace {

// Visits a view before its children, and children by index. The visitors passed here only mark or
// collect views and leave the view hooks for later, so no hook can change the tree during the
// walk.
template<typename F>
void PreOrder(BView* view, F visit)
{
	visit(view);
	for (int32 i = 0; i < view->CountChildren(); i++)
		PreOrder(view->ChildAt(i), visit);
}

}  // namespace

void ViewTree::AddTop(BView* view, BView* before)
{
	if (view == NULL || view->Window() != NULL || view->Parent() != NULL)
		return;
	// A `before` that is not a top view is not found, so the new view goes last, as it does for
	// null.
	auto at = std::find(views.begin(), views.end(), before);
	views.insert(before != NULL ? at : views.end(), view);
	Attach(view);
	Invalidate();
}

bool ViewTree::RemoveTop(BView* view)
{
	auto found = std::find(views.begin(), views.end(), view);
	if (view == NULL || found == views.end())
		return false;
	// Taken off the list before Detach, so a DetachedFromWindow hook that reads Top() no longer
	// finds the view there.
	views.erase(found);
	Detach(view);
	Invalidate();
	return true;
}

void ViewTree::Watch(int32 delta)
{
	int32 before = watchers;
	watchers += delta;
	// The host hears only of changes to or from zero: 0 to 1 sends true, 1 to 2 sends nothing, 1
	// to 0 sends false.
	if ((before == 0) != (watchers == 0))
		host->WatchPointer(watchers > 0);
}

uint64 ViewTree::SerialOf(const BView* view) const
{
	return view->serial;
}

BView* ViewTree::Find(uint64 serial) const
{
	for (const auto& [view, known] : attached) {
		if (known == serial)
			return view;
	}
	return nullptr;
}

bool ViewTree::SetFocus(BView* view)
{
	if (view != nullptr && attached.find(view) == attached.end())
		return false;
	focus = view;
	return true;
}

bool ViewTree::IsAttached(BView* view, uint64 serial) const
{
	// Only the address is compared and nothing is read through it, so a pointer to a view deleted
	// meanwhile may be passed.
	auto found = attached.find(view);
	return found != attached.end() && found->second == serial;
}

void ViewTree::Attach(BView* view)
{
	// The whole subtree is registered before the first hook runs, so a hook finds its children
	// attached too. A hook may also remove later views, hence the saved serials and the check
	// before each call.
	std::vector<std::pair<BView*, uint64>> added;
	PreOrder(view, [&](BView* v) {
		v->window = window;
		attached[v] = v->serial;
		window->AddHandler(v);
		if ((v->eventMask & B_POINTER_EVENTS) != 0)
			Watch(1);
		added.emplace_back(v, v->serial);
	});
	for (auto& [v, serial] : added) {
		if (IsAttached(v, serial))
			v->AttachedToWindow();
	}
}

void ViewTree::Detach(BView* view)
{
	std::vector<BView*> removed;
	// Hooks run while the views still have their window and map entry; the second loop then undoes
	// what Attach did.
	PreOrder(view, [&](BView* v) { removed.push_back(v); });
	for (BView* v : removed)
		v->DetachedFromWindow();
	for (BView* v : removed) {
		if ((v->eventMask & B_POINTER_EVENTS) != 0)
			Watch(-1);
		attached.erase(v);
		if (v == focus)
			focus = nullptr;
		window->RemoveHandler(v);
		v->window = NULL;
		v->pointerInside = false;
	}
}

void ViewTree::ClearPointer()
{
	// Sends no B_EXITED_VIEW; a view the pointer is over later starts again with B_ENTERED_VIEW.
	for (auto& entry : attached)
		entry.first->pointerInside = false;
}

void ViewTree::PointerMoved(BPoint screen, bool over, BRect frame, bool hidden)
{
	struct Call {
		BView* view;
		uint64 serial;
		BPoint where;
		uint32 transit;
	};
	// Calls are collected first and made after the walk, so a MouseMoved hook may change the tree.
	std::vector<Call> exits;
	std::vector<Call> others;
	BRect windowArea(frame.left, frame.top, frame.left + std::max(0.0f, frame.Width()),
		frame.top + std::max(0.0f, frame.Height()));
	std::function<void(BView*, BRect)> visit = [&](BView* view, BRect clip) {
		// A view counts only where its ancestors and the window show it: a child spanning 50 to
		// 149 in a parent spanning 0 to 99 is not entered at 120.
		BRect area = view->ConvertToScreen(view->Bounds()) & clip;
		bool inside = over && !hidden && area.IsValid() && area.Contains(screen);
		BPoint where = view->ConvertFromScreen(screen);
		uint32 transit = B_OUTSIDE_VIEW;
		if (inside)
			transit = view->pointerInside ? B_INSIDE_VIEW : B_ENTERED_VIEW;
		else if (view->pointerInside)
			transit = B_EXITED_VIEW;
		view->pointerInside = inside;
		if (transit == B_EXITED_VIEW)
			exits.push_back(Call{view, view->serial, where, transit});
		else if (transit != B_OUTSIDE_VIEW || (view->eventMask & B_POINTER_EVENTS) != 0)
			others.push_back(Call{view, view->serial, where, transit});
		// Children are visited even when nothing of this view shows, since they may still be owed
		// an exit.
		for (int32 i = 0; i < view->CountChildren(); i++)
			visit(view->ChildAt(i), area.IsValid() ? area : BRect());
	};
	for (BView* view : std::vector<BView*>(views))
		visit(view, windowArea);
	// Leaves first: a pointer moving between neighbours leaves one before it
	// enters the other.
	for (const std::vector<Call>* calls : {&exits, &others}) {
		for (const Call& call : *calls) {
			if (IsAttached(call.view, call.serial))
				call.view->MouseMoved(call.where, call.transit, NULL);
		}
	}
}

void ViewTree::Button(BPoint screen, bool down)
{
	BView* hit = nullptr;
	std::function<void(BView*)> find = [&](BView* view) {
		if (!view->ConvertToScreen(view->Bounds()).Contains(screen))
			return;
		hit = view;
		// The highest index is tried first, so of two overlapping children 0 and 1, child 1 is
		// hit. If no child contains the point, the view itself stays the hit.
		for (int32 i = view->CountChildren() - 1; i >= 0; i--) {
			BView* before = hit;
			find(view->ChildAt(i));
			if (hit != before)
				return;
		}
	};
	for (auto it = views.rbegin(); it != views.rend() && hit == nullptr; ++it)
		find(*it);
	if (hit == nullptr)
		return;
	BPoint where = hit->ConvertFromScreen(screen);
	if (down)
		hit->MouseDown(where);
	else
		hit->MouseUp(where);
}

}  // namespace kit
