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
	team = -1;
}

ContentPane::~ContentPane()
{
}

void
ContentPane::InitWindow(team_id team)
{
	inside = false;
	this->team = team;
}

void
ContentPane::MouseMoved(BPoint point, uint32 transit, const BMessage* message)
{
	bool within = Bounds().Contains(point);
	// Only a pointer that has been inside can leave: coming up from the icon
	// below does not count until it arrives.
	if (!within && inside) {
		BMessage hidePopup(HIDE_POPUP);
		hidePopup.AddInt32("team_id", team);
		be_app->PostMessage(&hidePopup);
		inside = false;
	} else if (within && !inside)
		inside = true;
}
