#include "DockView.h"

#include "DockItem.h"

#include <GraphicsDefs.h>
#include <InterfaceDefs.h>

// An icon at rest is 39 wide in the platform's sense (40 pixels), and its
// neighbour starts 39 further on: the two share a column.
static const int kItemSize = 39;
static const float kCentreLine = 19;

DockView::DockView(BRect rect, BWindow* parent, BPoint* o, BBitmap* ib)
	: BView(rect, "", B_FOLLOW_LEFT, B_WILL_DRAW)
{
	itemButton = ib;
	window = parent;
	items = new BList(20);
	mask = new BBitmap(BRect(0, 0, 39, 39), B_RGB32, false, false);
	anchor = o;
	targetWidth = 0;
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
	int sumCurrentX = 0;

	for (int i = 0; i < numItems; i++) {
		DockItem* item = (DockItem*)items->ItemAt(i);
		if (!item->GetDeleted()) {
			// Never sized yet: it grows out of a point at the row's right end.
			if (item->Frame().right == 0)
				item->MoveTo(sumCurrentX, kCentreLine);
			item->TargetMoveTo(sumTargetX, 0);
			item->TargetResizeTo(kItemSize, kItemSize);
			sumTargetX += kItemSize;
		}
		BRect ir = item->Bounds();
		sumCurrentX = (int)(sumCurrentX + ir.right);
		if (i < numItems - 1)
			sumCurrentX += 1;
	}
	SetTargetWidth(sumTargetX);
}

BList*
DockView::GetItemList()
{
	return items;
}

void
DockView::RemoveDockItem(team_id team)
{
	int numItems = items->CountItems();
	for (int i = 0; i < numItems; i++) {
		DockItem* item = (DockItem*)items->ItemAt(i);
		// A team can quit, come back and quit again: the live item goes.
		if (item->GetTeamId() == team && !item->GetDeleted()) {
			item->TargetResizeTo(0, 0);
			item->SetDeleted();
			return;
		}
	}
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
