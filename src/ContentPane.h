// The view that holds the popup's rows and notices the pointer leaving the
// popup after it has been inside, or leaving the icon upwards and then the
// pair of icon and popup without ever coming in.
#pragma once

#include <OS.h>
#include <Point.h>
#include <Rect.h>
#include <View.h>

class BMessage;

class ContentPane : public BView {
public:
	ContentPane();
	virtual ~ContentPane();

	virtual void MouseMoved(BPoint point, uint32 transit, const BMessage* message);

	// Arms the pane for a new popup of `team`.
	void InitWindow(team_id team);
	// The icon the popup belongs to, in the pane's coordinates.
	void SetIconFrame(BRect frame);

private:
	bool InPair(BPoint point);
	void AskToHide();

	team_id team;
	bool inside;
	bool leftUpwards;
	BRect iconFrame;
};
