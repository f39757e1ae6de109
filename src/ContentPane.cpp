#include "ContentPane.h"

#include "constants.h"

#include <Application.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <Rect.h>

ContentPane::ContentPane()
	: BView(BRect(0, 0, 0, 0), "content", B_FOLLOW_LEFT, B_WILL_DRAW)
{
	// Every movement on the screen, so that leaving the whole popup is seen.
	SetEventMask(B_POINTER_EVENTS, 0);
	inside = false;
	leftUpwards = false;
	team = -1;
}

ContentPane::~ContentPane()
{
}

void
ContentPane::InitWindow(team_id team)
{
	inside = false;
	leftUpwards = false;
	this->team = team;
}

void
ContentPane::SetIconFrame(BRect frame)
{
	iconFrame = frame;
}

// The popup, the icon, and the strip of the icon's columns between them.
bool
ContentPane::InPair(BPoint point)
{
	BRect gap(iconFrame.left, Bounds().bottom, iconFrame.right, iconFrame.top);
	return Bounds().Contains(point) || iconFrame.Contains(point) || gap.Contains(point);
}

void
ContentPane::AskToHide()
{
	BMessage hidePopup(HIDE_POPUP);
	hidePopup.AddInt32("team_id", team);
	be_app->PostMessage(&hidePopup);
}

void
ContentPane::MouseMoved(BPoint point, uint32 transit, const BMessage* message)
{
	bool within = Bounds().Contains(point);
	// Only a pointer that has been inside can leave: coming up from the icon
	// below does not count until it arrives.
	if (!within && inside) {
		AskToHide();
		inside = false;
	} else if (within && !inside)
		inside = true;
	else if (!within && iconFrame.IsValid()) {
		// The way the icon keeps its popup: up, away from its corners. A
		// flick may skip the popup; once out of the pair, it closes.
		if (iconFrame.Contains(point))
			leftUpwards = false;
		else if (point.y < iconFrame.top && point.x > iconFrame.left + 1
			&& point.x < iconFrame.right - 1)
			leftUpwards = true;
		if (leftUpwards && !InPair(point)) {
			AskToHide();
			leftUpwards = false;
		}
	}
}
