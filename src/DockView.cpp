#include "DockView.h"

#include "DockItem.h"

#include <GraphicsDefs.h>
#include <InterfaceDefs.h>
#include <Application.h>
#include <Message.h>
#include <Screen.h>

#include "constants.h"

#include <climits>

// An icon at rest is 39 wide in the platform's sense (40 pixels), and its
// neighbour starts 39 further on: the two share a column.
static const int kItemSize = 39;
static const float kCentreLine = 19;
// A full row keeps this much of the screen free at either end; the window's
// border adds 5 on each side and one pixel for the inclusive right edge.
static const int kScreenMargin = 10;
static const int kBorderPixels = 11;

DockView::DockView(BRect rect, BWindow* parent, BPoint* o, BBitmap* ib)
	: BView(rect, "", B_FOLLOW_LEFT, B_WILL_DRAW)
{
	itemButton = ib;
	window = parent;
	items = new BList(20);
	freedItems = 0;
	mask = new BBitmap(BRect(0, 0, 39, 39), B_RGB32, false, false);
	anchor = o;
	targetWidth = 0;
	keyboardMode = false;
	inPopup = false;
}

DockView::~DockView()
{
}

void
DockView::AddDockItem(BWindow* w, BString* title, team_id team, BBitmap* icon)
{
	BString* name = new BString(*title);
	DockItem* item = new DockItem(w, team, name, icon, itemButton);
	items->AddItem(item);
	AddChild(item);
}

void
DockView::LayoutItems()
{
	int numItems = items->CountItems();
	int sumTargetX = 0;
	// A removed icon at rest is a point that moved every later arrival's
	// starting place one column right; freed, it still does.
	int sumCurrentX = freedItems;
	int numLive = 0;
	for (int i = 0; i < numItems; i++) {
		if (!((DockItem*)items->ItemAt(i))->GetDeleted())
			numLive++;
	}
	int size = ItemSize(numLive);

	for (int i = 0; i < numItems; i++) {
		DockItem* item = (DockItem*)items->ItemAt(i);
		if (!item->GetDeleted()) {
			// Never sized yet: it grows out of a point at the row's right end.
			if (item->Frame().right == 0)
				item->MoveTo(sumCurrentX, kCentreLine);
			item->TargetMoveTo(sumTargetX, 0);
			item->TargetResizeTo(size, size);
			sumTargetX += size;
		}
		BRect ir = item->Bounds();
		sumCurrentX = (int)(sumCurrentX + ir.right);
		if (i < numItems - 1)
			sumCurrentX += 1;
	}
	SetTargetWidth(sumTargetX);
}

// The icon size and spacing: the full size while the row fits the main screen
// with its margins, else the one smaller whole size that makes it fit.
int
DockView::ItemSize(int numLive)
{
	if (numLive == 0)
		return kItemSize;
	BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
	int room = (int)(screen.Width() + 1) - 2 * kScreenMargin - kBorderPixels;
	int size = room / numLive;
	if (size >= kItemSize)
		return kItemSize;
	return size > 1 ? size : 1;
}

BList*
DockView::GetItemList()
{
	return items;
}

void
DockView::FreeShrunkItems()
{
	for (int i = items->CountItems() - 1; i >= 0; i--) {
		DockItem* item = (DockItem*)items->ItemAt(i);
		BRect b = item->Bounds();
		if (!item->GetDeleted() || b.right != 0 || b.bottom != 0)
			continue;
		RemoveChild(item);
		items->RemoveItem(i);
		delete item;
		// Saturates rather than wraps: past this the starting place is moot.
		if (freedItems < INT_MAX)
			freedItems++;
	}
}

int
DockView::CountFreedItems()
{
	return freedItems;
}

bool
DockView::DrawsIcon(BBitmap* icon)
{
	int numItems = items->CountItems();
	for (int i = 0; i < numItems; i++) {
		if (((DockItem*)items->ItemAt(i))->GetIcon() == icon)
			return true;
	}
	return false;
}

bool
DockView::RemoveDockItem(team_id team)
{
	int numItems = items->CountItems();
	for (int i = 0; i < numItems; i++) {
		DockItem* item = (DockItem*)items->ItemAt(i);
		// A team can quit, come back and quit again: the live item goes.
		if (item->GetTeamId() == team && !item->GetDeleted()) {
			// Added and gone before any animation gave it a size.
			if (item->Bounds().right == 0 && item->Bounds().bottom == 0) {
				RemoveChild(item);
				items->RemoveItem(i);
				delete item;
				return true;
			}
			item->TargetResizeTo(0, 0);
			item->SetDeleted();
			// The keys must still reach the row: the focus moves on.
			if (item->IsFocus())
				MoveFocus(1);
			return false;
		}
	}
	return false;
}

void
DockView::ResetDockItem(team_id team)
{
	bool resetAll = team == -1;
	int numItems = items->CountItems();
	for (int i = 0; i < numItems; i++) {
		DockItem* item = (DockItem*)items->ItemAt(i);
		if (item->GetTeamId() == team && !resetAll && item->HasOpenPopup()) {
			item->Reset();
			return;
		}
		if (resetAll && item->HasOpenPopup())
			item->Reset();
	}
}

void
DockView::SetTargetWidth(int x)
{
	targetWidth = x;
}

int
DockView::GetTargetWidth()
{
	return targetWidth;
}

bool
DockView::InKeyboardMode()
{
	return keyboardMode;
}

void
DockView::StartKeyboardMode(team_id active)
{
	if (inPopup)
		LeavePopup();
	keyboardMode = true;
	DockItem* first = LiveItemFrom(-1, 1);
	int numItems = items->CountItems();
	for (int i = 0; i < numItems; i++) {
		DockItem* item = (DockItem*)items->ItemAt(i);
		if (item->GetTeamId() == active && !item->GetDeleted())
			first = item;
	}
	// With no icon the row itself takes the keys, so that Escape still works.
	if (first != NULL)
		first->MakeFocus();
	else
		MakeFocus();
}

void
DockView::EndKeyboardMode()
{
	if (inPopup)
		LeavePopup();
	keyboardMode = false;
	BView* focus = window->CurrentFocus();
	if (focus != NULL)
		focus->MakeFocus(false);
}

DockItem*
DockView::FocusedItem()
{
	int numItems = items->CountItems();
	for (int i = 0; i < numItems; i++) {
		DockItem* item = (DockItem*)items->ItemAt(i);
		if (item->IsFocus())
			return item;
	}
	return NULL;
}

DockItem*
DockView::LiveItemFrom(int from, int step)
{
	int numItems = items->CountItems();
	for (int i = from + step; i >= 0 && i < numItems; i += step) {
		DockItem* item = (DockItem*)items->ItemAt(i);
		if (!item->GetDeleted())
			return item;
	}
	return NULL;
}

// Stops at the ends; from an icon that is going, the nearest live one.
void
DockView::MoveFocus(int step)
{
	DockItem* focused = FocusedItem();
	int from = focused != NULL ? items->IndexOf(focused) : -1;
	DockItem* next = LiveItemFrom(from, step);
	if (next == NULL && focused != NULL && focused->GetDeleted())
		next = LiveItemFrom(from, -step);
	if (next != NULL)
		next->MakeFocus();
	else if (focused != NULL && focused->GetDeleted())
		MakeFocus();
}

void
DockView::KeyDown(const char* bytes, int32 numBytes)
{
	if (!keyboardMode || numBytes != 1)
		return;
	DockItem* focused = FocusedItem();
	switch (bytes[0]) {
		case B_LEFT_ARROW:
			if (inPopup)
				LeavePopup();
			else
				MoveFocus(-1);
			break;
		case B_RIGHT_ARROW:
			if (!inPopup)
				MoveFocus(1);
			break;
		case B_UP_ARROW:
			if (inPopup)
				AskPopup(POPUP_FOCUS, -1);
			else
				EnterPopup();
			break;
		case B_DOWN_ARROW:
			if (inPopup)
				AskPopup(POPUP_FOCUS, 1);
			break;
		case B_ENTER:
			// As a click: the row's window, or the icon's application.
			if (inPopup)
				AskPopup(POPUP_INVOKE, 0);
			else if (focused != NULL)
				focused->Invoke();
			break;
		case B_ESCAPE:
			if (inPopup)
				LeavePopup();
			else
				window->PostMessage(END_KEYBOARD_MODE);
			break;
		default:
			break;
	}
}

void
DockView::MouseMoved(BPoint point, uint32 transit, const BMessage* message)
{
	// The pointer on the row takes over from the keys.
	if (keyboardMode && (transit == B_ENTERED_VIEW || transit == B_INSIDE_VIEW))
		window->PostMessage(END_KEYBOARD_MODE);
}

void
DockView::EnterPopup()
{
	DockItem* focused = FocusedItem();
	if (focused == NULL)
		return;
	// The pointer's way in: the icon asks for its popup, then the keys go
	// to the row nearest it.
	focused->AskForPopup();
	AskPopup(POPUP_FOCUS, 0);
	inPopup = true;
}

void
DockView::LeavePopup()
{
	inPopup = false;
	DockItem* focused = FocusedItem();
	if (focused == NULL)
		return;
	BMessage hidePopup(HIDE_POPUP);
	hidePopup.AddInt32("team_id", focused->GetTeamId());
	be_app->PostMessage(&hidePopup);
	focused->Reset();
}

void
DockView::LeftPopup()
{
	if (!inPopup)
		return;
	inPopup = false;
	DockItem* focused = FocusedItem();
	if (focused != NULL)
		focused->Reset();
}

void
DockView::AskPopup(int32 what, int32 delta)
{
	BMessage message(what);
	message.AddInt32("delta", delta);
	be_app->PostMessage(&message);
}
