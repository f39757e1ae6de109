// The view that holds the popup's rows and notices the pointer leaving the
// popup after it has been inside.
#pragma once

#include <OS.h>
#include <Point.h>
#include <View.h>

class BMessage;

class ContentPane : public BView {
public:
	ContentPane();
	virtual ~ContentPane();

	virtual void MouseMoved(BPoint point, uint32 transit, const BMessage* message);

	// Arms the pane for a new popup of `team`.
	void InitWindow(team_id team);

private:
	team_id team;
	bool inside;
};
