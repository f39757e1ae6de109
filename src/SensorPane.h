// The one-pixel view that brings a hidden bar back: attached to the dock
// window only while the window is hidden, it watches every pointer movement
// on the screen and shows the window when the pointer touches the bottom row
// near the anchor.
#pragma once

#include <Point.h>
#include <View.h>

class BMessage;
class BWindow;

class SensorPane : public BView {
public:
	SensorPane(BWindow* window, BPoint* anchor);
	virtual ~SensorPane();

	virtual void MouseMoved(BPoint point, uint32 transit, const BMessage* message);

private:
	BPoint* anchor;
	BWindow* window;
};
