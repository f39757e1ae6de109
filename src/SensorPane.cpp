#include "SensorPane.h"

#include <InterfaceDefs.h>
#include <Rect.h>
#include <Window.h>

static const float kReach = 25;

SensorPane::SensorPane(BWindow* window, BPoint* anchor)
	: BView(BRect(0, 0, 0, 0), "sensor", B_FOLLOW_LEFT, 0)
{
	this->window = window;
	this->anchor = anchor;
	SetEventMask(B_POINTER_EVENTS, 0);
}

SensorPane::~SensorPane()
{
}

void
SensorPane::MouseMoved(BPoint point, uint32 transit, const BMessage* message)
{
	BPoint p = ConvertToScreen(point);
	// Show removes this view from the window: nothing may touch it afterwards.
	if (anchor->x - kReach < p.x && p.x < anchor->x + kReach && p.y == anchor->y)
		window->Show();
}
