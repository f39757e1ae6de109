// The window-list popup: one row per window of a team, in a small floating
// window just above that team's icon. One popup serves the whole run; the
// application fills, shows, hides and empties it under its lock.
#pragma once

#include <Bitmap.h>
#include <List.h>
#include <OS.h>
#include <Rect.h>
#include <String.h>
#include <StringView.h>
#include <Window.h>

class ContentPane;

class PopupWindow : public BWindow {
public:
	PopupWindow();
	virtual ~PopupWindow();

	virtual bool QuitRequested();
	virtual void Hide();
	// POPUP_FOCUS and POPUP_INVOKE: the keyboard's focus among the rows.
	virtual void MessageReceived(BMessage* message);

	// One row per window_info record, in list order, made by the Show that
	// follows; keeps neither the list nor the records.
	void AddItems(BList* windowList);
	// The icon the popup is for, in screen coordinates, for the Show that follows.
	void SetIconFrame(BRect frame);
	// Left edge at x, bottom edge 3 below y, all on the main screen: as many
	// rows as fit above y, the last saying how many more there are when not
	// all do. Shown only when it has rows.
	void Show(int32 x, int32 y, team_id team);
	// The window's own Show, which the three-argument one ends with.
	using BWindow::Show;
	void ClearItems();

private:
	void AddMenuItem(BString* title, int32 windowId, bool mini);
	void LayoutRows(int32 y, BRect screen);
	void ClearNames();
	// The focus `delta` rows on (0: the row nearest the icon), kept in the list.
	void FocusRow(int32 delta);

	int32 focusRow;   // -1: no row has the keyboard's focus
	bool ready;
	ContentPane* contentPane;
	team_id team;
	int height;
	BBitmap* itemButton;
	BList* popupItems;
	float maxWidth;
	// Names and ids waiting for the next Show, in list order.
	BList* names;
	BList* windowIds;
	BList* minimised;   // non-null where the window is minimised
	BStringView* moreRow;
	BRect iconFrame;
};
