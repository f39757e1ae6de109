// The pointer rules of the real desktops (see PointerRouter.h).
#include "PointerRouter.h"

#include <algorithm>
#include <cmath>

namespace desktop {

// Turns pointer positions and button changes into deliveries that Tell appends to the shared list.
// Moved, Left and Watcher use the window's PointerTrack to decide what is news; Button leaves it
// untouched. FirstPointOutside derives a position for a leave that came without one.
uint32 ButtonBit(uint32 code, const ButtonCodes& codes)
{
	if (code == codes.primary)
		return 1;
	if (code == codes.secondary)
		return 2;
	if (code == codes.tertiary)
		return 4;
	return 0;
}

BPoint FirstPointOutside(BPoint last, int32 left, int32 top, int32 width, int32 height)
{
	double x = std::floor(double(last.x)), y = std::floor(double(last.y));
	double toLeft = x - left, toRight = double(left) + width - 1 - x;
	double toTop = y - top, toBottom = double(top) + height - 1 - y;
	// A negative distance means the point is already past that edge. For a 100 x 50 window at 0, 0
	// and last point 98, 10, the right edge is nearest at 1, giving 100, 10.
	double nearest = std::min(std::min(toLeft, toRight), std::min(toTop, toBottom));
	if (nearest < 0)
		return BPoint(float(x), float(y));   // already outside
	// Ties go to the bottom, then top, left and right.
	if (nearest == toBottom)
		return BPoint(float(x), float(double(top) + height));
	if (nearest == toTop)
		return BPoint(float(x), float(double(top) - 1));
	if (nearest == toLeft)
		return BPoint(float(double(left) - 1), float(y));
	return BPoint(float(double(left) + width), float(y));
}

void PointerRouter::Watch(PointerTrack* track, bool watch)
{
	track->watching = watch;
	// Watcher's comparison fails against a point this far off, so even an unmoved pointer is told.
	track->lastOutside = BPoint(-1e9f, -1e9f);
}

bool PointerRouter::Moved(WindowHandle window, PointerTrack* track, BPoint where, bool over,
	uint32 buttons)
{
	// Outside during a press: the window holds the pointer; tell the leave
	// once, the rest is global motion.
	if (!over && !track->inside)
		return false;
	track->inside = over;
	if (over)
		track->lastInside = where;
	else
		track->lastOutside = where;
	Tell(window, PointerEvent::kMoved, where, over, buttons);
	return true;
}

void PointerRouter::Left(WindowHandle window, PointerTrack* track, BPoint firstOutside,
	uint32 buttons)
{
	Moved(window, track, firstOutside, false, buttons);
}

void PointerRouter::Button(WindowHandle window, bool down, BPoint where, bool over,
	uint32 buttons)
{
	Tell(window, down ? PointerEvent::kButtonDown : PointerEvent::kButtonUp, where, over,
		buttons);
}

void PointerRouter::Watcher(WindowHandle window, PointerTrack* track, BPoint where,
	uint32 buttons)
{
	// Moved stores the leave point here too, so a watcher does not hear it twice.
	if (where == track->lastOutside)
		return;
	track->lastOutside = where;
	Tell(window, PointerEvent::kMoved, where, false, buttons);
}

void PointerRouter::Tell(WindowHandle window, PointerEvent::Kind kind, BPoint where, bool over,
	uint32 buttons)
{
	Delivery delivery(Delivery::kPointer, window);
	delivery.pointer = {kind, where, over, buttons};
	out->push_back(delivery);
}

}  // namespace desktop
