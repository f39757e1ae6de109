// One row of the popup: a window's name, lit up under the pointer or the
// keyboard's focus, that asks for its window to be brought to the front when
// clicked or chosen with Return.
#pragma once

#include <Bitmap.h>
#include <OS.h>
#include <Point.h>
#include <Rect.h>
#include <String.h>
#include <StringView.h>

class BMessage;

class PopupItem : public BStringView {
public:
	PopupItem(BRect frame, BString* label, int32 windowId, team_id id, BBitmap* m);
	virtual ~PopupItem();

	virtual void Draw(BRect updateRect);
	virtual void MouseUp(BPoint point);
	virtual void MouseMoved(BPoint point, uint32 transit, const BMessage* message);

	// The popup names its team only once the rows exist.
	void SetTeam(team_id team);
	// What a click asks for: the row's window to the front.
	void Invoke();
	void SetHighlight(bool on);

private:
	BString* title;
	team_id id;
	int32 windowId;
	bool highLight;
	BBitmap* mask;
};
