#include "PopupItem.h"

#include "constants.h"

#include <Application.h>
#include <Font.h>
#include <GraphicsDefs.h>
#include <InterfaceDefs.h>
#include <Message.h>

PopupItem::PopupItem(BRect frame, BString* label, int32 windowId, team_id id, BBitmap* m)
	: BStringView(frame, "label", label->String(), B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW)
{
	mask = m;
	SetAccessibleRole(B_ACCESSIBLE_MENU_ITEM);
	SetAccessibleName(label->String());
	SetDrawingMode(B_OP_ALPHA);
	// A name too long for the widest popup ends in an ellipsis.
	SetTruncation(B_TRUNCATE_END);
	title = label;
	highLight = false;
	this->windowId = windowId;
	this->id = id;
}

PopupItem::~PopupItem()
{
	// The rows go each time the popup closes; their names go with them.
	delete title;
}

void
PopupItem::SetTeam(team_id team)
{
	id = team;
}

void
PopupItem::Draw(BRect updateRect)
{
	// Without its image a lit row still shows white text.
	if (highLight && mask != NULL)
		DrawBitmap(mask, Bounds());
	BStringView::Draw(updateRect);
}

void
PopupItem::MouseUp(BPoint point)
{
	Invoke();
}

void
PopupItem::Invoke()
{
	BMessage message(SHOW_WINDOW);
	message.AddInt32("window_id", windowId);
	message.AddInt32("team_id", id);
	be_app->PostMessage(&message);
}

void
PopupItem::MouseMoved(BPoint point, uint32 transit, const BMessage* message)
{
	if (transit == B_ENTERED_VIEW && !highLight)
		SetHighlight(true);
	else if (transit == B_EXITED_VIEW && highLight)
		SetHighlight(false);
}

void
PopupItem::SetHighlight(bool on)
{
	if (on == highLight)
		return;
	highLight = on;
	if (on)
		SetHighColor(255, 255, 255, 255);
	else
		SetHighColor(0, 0, 0, 255);
	Invalidate();
}
