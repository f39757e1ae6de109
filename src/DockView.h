// The view that holds the row of icons, in the order the applications were
// added, and works out where each icon and the row itself must end up. The
// dock window's animation carries them there.
#pragma once

#include <Bitmap.h>
#include <List.h>
#include <OS.h>
#include <Point.h>
#include <Rect.h>
#include <String.h>
#include <View.h>
#include <Window.h>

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

private:
	int ItemSize(int numLive);

	BList* items;
	int freedItems;
	int targetWidth;
	BBitmap* mask;
	BWindow* window;
	BPoint* anchor;
	BBitmap* itemButton;
};
