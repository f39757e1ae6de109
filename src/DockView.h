// The view that holds the row of icons, in the order the applications were
// added, and works out where each icon and the row itself must end up. The
// dock window's animation carries them there. In keyboard mode it moves the
// focus along the row and into the popup of the focused icon.
#pragma once

#include <Bitmap.h>
#include <List.h>
#include <OS.h>
#include <Point.h>
#include <Rect.h>
#include <String.h>
#include <View.h>
#include <Window.h>

class DockItem;

class DockView : public BView {
public:
	DockView(BRect rect, BWindow* parent, BPoint* o, BBitmap* ib);
	virtual ~DockView();

	void AddDockItem(BWindow* w, BString* title, team_id team, BBitmap* icon);
	void LayoutItems();
	// The list itself: removed items stay in it, marked deleted, until
	// FreeShrunkItems.
	BList* GetItemList();
	// Removed items the animation has shrunk to a point leave the list and
	// the view tree, and are deleted.
	void FreeShrunkItems();
	// The items FreeShrunkItems has deleted so far.
	int CountFreedItems();
	// Whether an item in the list draws `icon`.
	bool DrawsIcon(BBitmap* icon);
	// True when the item had never been shown: it is gone from the row
	// altogether, as if it had never come.
	bool RemoveDockItem(team_id team);
	// -1 resets every item whose popup is open.
	void ResetDockItem(team_id team);
	void SetTargetWidth(int x);
	int GetTargetWidth();

	// Keyboard mode, while the window holds the keyboard: the focus on the
	// icon of `active` (else the first), keys from the focused icon, the
	// pointer over the row ending it.
	virtual void KeyDown(const char* bytes, int32 numBytes);
	virtual void MouseMoved(BPoint point, uint32 transit, const BMessage* message);
	void StartKeyboardMode(team_id active);
	void EndKeyboardMode();
	bool InKeyboardMode();
	// The popup the keys went into is not shown: back on the row.
	void LeftPopup();

private:
	int ItemSize(int numLive);
	DockItem* FocusedItem();
	// The next live icon `step` along from `from` (-1 for before the first).
	DockItem* LiveItemFrom(int from, int step);
	void MoveFocus(int step);
	void EnterPopup();
	void LeavePopup();
	void AskPopup(int32 what, int32 delta);

	BList* items;
	int freedItems;
	int targetWidth;
	BBitmap* mask;
	BWindow* window;
	BPoint* anchor;
	BBitmap* itemButton;
	bool keyboardMode;
	bool inPopup;
};
