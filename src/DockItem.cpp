#include "DockItem.h"

#include "constants.h"

#include <Application.h>
#include <GraphicsDefs.h>
#include <InterfaceDefs.h>
#include <Message.h>

static const float kIconMargin = 4;
// Smaller than this, while it grows or shrinks, the icon is not worth drawing.
static const float kMinDrawnRight = 8;
static const int kCentreLine = 19;
static const float kFullSize = 39;
static const rgb_color kRingColour = {0, 0, 0, 255};

DockItem::DockItem(BWindow* w, team_id team, BString* l, BBitmap* icon, BBitmap* mask)
	: BView(BRect(0, 0, 0, 0), "", B_FOLLOW_LEFT, B_WILL_DRAW)
{
	SetDrawingMode(B_OP_ALPHA);
	SetAccessibleRole(B_ACCESSIBLE_PUSH_BUTTON);
	SetAccessibleName(l->String());
	targetSize = new BPoint(0, 0);
	targetPosition = new BPoint(0, 0);
	title = l;
	window = w;
	this->team = team;
	this->icon = icon;
	this->mask = mask;
	drawMask = false;
	deleted = false;
	popupOpen = false;
}

DockItem::~DockItem()
{
	delete targetSize;
	delete targetPosition;
	delete title;
}

void
DockItem::AttachedToWindow()
{
}

void
DockItem::Draw(BRect updateRect)
{
	BRect r = Bounds();
	if (!(r.right > kMinDrawnRight))
		return;

	DrawBitmap(icon, BRect(kIconMargin, kIconMargin, r.right - kIconMargin,
		r.bottom - kIconMargin));
	// Without its image the overlay is left out; the popup still opens.
	if (drawMask && mask != NULL) {
		// A full row has smaller icons: the overlay shrinks with them.
		if (r.right < kFullSize)
			DrawBitmap(mask, r);
		else
			DrawBitmap(mask);
	}
	if (IsFocus()) {
		// Two pixels inside the cell, in the margin around the icon: over the
		// bar's grey, whatever the icon's colours.
		SetHighColor(kRingColour);
		for (float inset = 1; inset <= 2; inset++)
			StrokeRect(BRect(r.left + inset, r.top + inset, r.right - inset, r.bottom - inset));
	}
}

void
DockItem::MouseUp(BPoint point)
{
	Invoke();
}

void
DockItem::Invoke()
{
	BMessage message(SHOW_TEAM);
	message.AddInt32("team_id", team);
	be_app->PostMessage(&message);
}

void
DockItem::AskForPopup()
{
	BMessage showPopup(SHOW_POPUP);
	showPopup.AddInt32("team_id", team);
	BRect screen = ConvertToScreen(Bounds());
	showPopup.AddInt32("xpos", (int32)screen.left);
	// The popup closes when the pointer, gone up from here, leaves the pair.
	showPopup.AddRect("icon_frame", screen);
	be_app->PostMessage(&showPopup);
	popupOpen = true;
	drawMask = true;
	Invalidate();
}

void
DockItem::KeyDown(const char* bytes, int32 numBytes)
{
	if (Parent() != NULL)
		Parent()->KeyDown(bytes, numBytes);
}

void
DockItem::MessageReceived(BMessage* message)
{
	if (message->what != B_ACCESSIBLE_FOCUS_REQUESTED) {
		BView::MessageReceived(message);
		return;
	}
	// The keyboard is the application's to take, as for corvane-dock-ctl focus.
	BMessage focus(FOCUS_DOCK);
	focus.AddInt32("team_id", team);
	be_app->PostMessage(&focus);
}

void
DockItem::MouseMoved(BPoint point, uint32 transit, const BMessage* message)
{
	// Inside without the overlay: reset under a resting pointer (the row
	// moved or the popup closed), so the next movement asks again.
	if ((transit == B_ENTERED_VIEW || transit == B_INSIDE_VIEW) && !drawMask) {
		AskForPopup();
	} else if (transit == B_EXITED_VIEW && drawMask) {
		// Leaving upwards, away from the corners, heads for the popup: keep it.
		if (point.x > 1 && point.x < Bounds().right - 1 && point.y < 0)
			return;

		drawMask = false;
		popupOpen = false;
		BMessage hidePopup(HIDE_POPUP);
		hidePopup.AddInt32("team_id", team);
		be_app->PostMessage(&hidePopup);
		window->PostMessage(HIDE_TITLE);
		Invalidate();
	}
}

team_id
DockItem::GetTeamId()
{
	return team;
}

BBitmap*
DockItem::GetIcon()
{
	return icon;
}

bool
DockItem::GetDeleted()
{
	return deleted;
}

void
DockItem::SetDeleted()
{
	deleted = true;
}

bool
DockItem::HasOpenPopup()
{
	return popupOpen;
}

const BPoint*
DockItem::GetTargetPosition()
{
	return targetPosition;
}

const BPoint*
DockItem::GetTargetSize()
{
	return targetSize;
}

void
DockItem::TargetMoveTo(int x, int y)
{
	targetPosition->Set(x, y);
}

void
DockItem::TargetResizeTo(int w, int h)
{
	targetSize->Set(w, h);
	targetPosition->y = kCentreLine - h / 2;
}

void
DockItem::Reset()
{
	drawMask = false;
	popupOpen = false;
	Invalidate();
}
