// One application's icon in the dock. It draws the icon, shows the hover
// overlay while the pointer is over it, asks for the window-list popup on
// the way in and for its closing on the way out (unless the pointer leaves
// upwards towards the popup), and asks for the whole application on a click.
// It also carries the target place and size the layout gives it. In
// keyboard mode the focused icon wears a ring, and keys ask for what the
// pointer would: the popup (Up), the application (Return).
#pragma once

#include <Bitmap.h>
#include <OS.h>
#include <Point.h>
#include <Rect.h>
#include <String.h>
#include <View.h>
#include <Window.h>

class BMessage;

class DockItem : public BView {
public:
	DockItem(BWindow* w, team_id team, BString* l, BBitmap* icon, BBitmap* mask);
	virtual ~DockItem();

	virtual void AttachedToWindow();
	virtual void Draw(BRect updateRect);
	virtual void MouseUp(BPoint point);
	virtual void MouseMoved(BPoint point, uint32 transit, const BMessage* message);
	// Keys go to the row, which knows the neighbours.
	virtual void KeyDown(const char* bytes, int32 numBytes);
	// A screen reader's GrabFocus: keyboard mode, on this icon.
	virtual void MessageReceived(BMessage* message);

	// What the pointer asks for, for the keys too: the whole application
	// (a click), the window-list popup (arriving on the icon).
	void Invoke();
	void AskForPopup();

	team_id GetTeamId();
	BBitmap* GetIcon();
	bool GetDeleted();
	void SetDeleted();
	bool HasOpenPopup();
	const BPoint* GetTargetPosition();
	const BPoint* GetTargetSize();
	void TargetMoveTo(int x, int y);
	// Keeps the target centred on the row's centre line.
	void TargetResizeTo(int w, int h);
	void Reset();

private:
	team_id team;
	BPoint* targetSize;
	BPoint* targetPosition;
	BWindow* window;
	BBitmap* icon;
	BBitmap* mask;
	bool drawMask;
	bool deleted;
	bool popupOpen;
	BString* title;
};
