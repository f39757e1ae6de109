#include "PopupWindow.h"

#include "ContentPane.h"
#include "DockApp.h"
#include "PopupItem.h"
#include "constants.h"

#include <Font.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <Rect.h>
#include <Screen.h>
#include <TranslationUtils.h>

#include <cstdint>
#include <cstdio>
#include <string>

// Room beside the widest name.
static const float kNamePadding = 10;
// The popup reaches this far below the y it is shown at, over the bar's top.
static const float kOverlap = 3;
// The widest a popup gets, as a part of the main screen's width; longer
// names are cut with an ellipsis.
static const float kWidestShare = 3;

PopupWindow::PopupWindow()
	: BWindow(BRect(0, 0, 0, 0), "popup", B_BORDERED_WINDOW, B_NOT_RESIZABLE,
		B_CURRENT_WORKSPACE)
{
	itemButton = BTranslationUtils::GetBitmap("images/dock_window_button.png");
	SetAccessibleRole(B_ACCESSIBLE_MENU);
	SetFeel(B_FLOATING_ALL_WINDOW_FEEL);
	SetFlags(B_NO_WORKSPACE_ACTIVATION);
	contentPane = new ContentPane();
	ready = false;
	height = 20;
	popupItems = new BList();
	team = -1;
	maxWidth = 0;
	names = new BList();
	windowIds = new BList();
	minimised = new BList();
	moreRow = NULL;
	focusRow = -1;
}

PopupWindow::~PopupWindow()
{
}

bool
PopupWindow::QuitRequested()
{
	return true;
}

void
PopupWindow::MessageReceived(BMessage* message)
{
	int32 delta;
	switch (message->what) {
		case POPUP_FOCUS:
			if (message->FindInt32("delta", &delta) == B_OK)
				FocusRow(delta);
			break;
		case POPUP_INVOKE:
			if (focusRow >= 0 && focusRow < popupItems->CountItems())
				((PopupItem*)popupItems->ItemAt(focusRow))->Invoke();
			break;
		default:
			BWindow::MessageReceived(message);
			break;
	}
}

void
PopupWindow::FocusRow(int32 delta)
{
	int32 numItems = popupItems->CountItems();
	if (numItems == 0)
		return;
	// Coming up from the icon, the bottom row is the nearest.
	int32 row = focusRow < 0 || delta == 0 ? numItems - 1 : focusRow + delta;
	if (row < 0)
		row = 0;
	if (row >= numItems)
		row = numItems - 1;
	if (focusRow >= 0 && focusRow < numItems)
		((PopupItem*)popupItems->ItemAt(focusRow))->SetHighlight(false);
	focusRow = row;
	PopupItem* item = (PopupItem*)popupItems->ItemAt(row);
	item->SetHighlight(true);
	item->MakeFocus();
}

void
PopupWindow::AddItems(BList* windowList)
{
	ClearNames();
	int32 numItems = windowList->CountItems();
	for (int32 i = 0; i < numItems; i++) {
		window_info* wInfo = (window_info*)windowList->ItemAt(i);
		names->AddItem(new BString(wInfo->name));
		windowIds->AddItem((void*)(intptr_t)wInfo->id);
		minimised->AddItem((void*)(intptr_t)wInfo->is_mini);
	}
}

void
PopupWindow::SetIconFrame(BRect frame)
{
	iconFrame = frame;
}

void
PopupWindow::ClearNames()
{
	// Names made into rows belong to their rows.
	for (int32 i = 0; i < names->CountItems(); i++)
		delete (BString*)names->ItemAt(i);
	names->MakeEmpty();
	windowIds->MakeEmpty();
	minimised->MakeEmpty();
}

// Every row at once, at its final width, and the window sized once: the
// cost is that of the rows that fit, whatever the number of windows.
void
PopupWindow::LayoutRows(int32 y, BRect screen)
{
	int32 numNames = names->CountItems();
	int32 maxRows = (int32)((y + kOverlap - screen.top) / height);
	if (maxRows < 1)
		maxRows = 1;
	int32 numRows = numNames;
	char more[64] = "";
	if (numNames > maxRows) {
		numRows = maxRows - 1;
		snprintf(more, sizeof(more), "and %ld more", (long)(numNames - numRows));
	}

	maxWidth = 0;
	for (int32 i = 0; i < numRows; i++) {
		float tmp = BFont().StringWidth(((BString*)names->ItemAt(i))->String()) + kNamePadding;
		if (tmp > maxWidth)
			maxWidth = tmp;
	}
	if (more[0] != '\0' && BFont().StringWidth(more) + kNamePadding > maxWidth)
		maxWidth = BFont().StringWidth(more) + kNamePadding;
	float widest = (float)(int32)((screen.Width() + 1) / kWidestShare);
	if (maxWidth > widest)
		maxWidth = widest;

	for (int32 i = 0; i < numRows; i++)
		AddMenuItem((BString*)names->ItemAt(i), (int32)(intptr_t)windowIds->ItemAt(i),
			minimised->ItemAt(i) != NULL);
	for (int32 i = numRows; i < numNames; i++)
		delete (BString*)names->ItemAt(i);
	names->MakeEmpty();
	windowIds->MakeEmpty();
	minimised->MakeEmpty();

	int32 count = numRows;
	if (more[0] != '\0') {
		moreRow = new BStringView(BRect(0, count * height, maxWidth, (count + 1) * height),
			"more", more);
		moreRow->SetTruncation(B_TRUNCATE_END);
		moreRow->SetAccessibleRole(B_ACCESSIBLE_LABEL);
		moreRow->SetAccessibleName(more);
		contentPane->AddChild(moreRow);
		count++;
	}
	if (count > 0) {
		ResizeTo(maxWidth, count * height);
		contentPane->ResizeTo(maxWidth, count * height);
	}
}

void
PopupWindow::AddMenuItem(BString* title, int32 windowId, bool mini)
{
	int32 k = popupItems->CountItems();
	BRect f(0, k * height, maxWidth, (k + 1) * height);
	PopupItem* pi = new PopupItem(f, title, windowId, team, itemButton);
	// The row looks the same either way; a screen reader has to be told.
	if (mini) {
		std::string spoken = std::string(title->String()) + " (minimised)";
		pi->SetAccessibleName(spoken.c_str());
	}
	popupItems->AddItem(pi);
	contentPane->AddChild(pi);
}

void
PopupWindow::Show(int32 x, int32 y, team_id team)
{
	BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
	LayoutRows(y, screen);

	// Kept on the main screen: pulled left from its right edge, then right
	// from its left one.
	float left = x;
	if (left + maxWidth > screen.right)
		left = screen.right - maxWidth;
	if (left < screen.left)
		left = screen.left;
	MoveTo(left, y - Bounds().bottom + kOverlap);
	this->team = team;
	contentPane->InitWindow(team);
	contentPane->SetIconFrame(iconFrame.OffsetByCopy(-Frame().left, -Frame().top));

	// The rows were made before the team was named.
	int32 numItems = popupItems->CountItems();
	for (int32 i = 0; i < numItems; i++)
		((PopupItem*)popupItems->ItemAt(i))->SetTeam(team);

	if (numItems > 0 || moreRow != NULL) {
		AddChild(contentPane);
		BWindow::Show();
		ready = true;
	}
}

void
PopupWindow::Hide()
{
	if (IsHidden())
		return;

	BWindow::Hide();
	RemoveChild(contentPane);
	ClearItems();
	ready = false;
}

void
PopupWindow::ClearItems()
{
	int32 numItems = popupItems->CountItems();
	for (int32 i = 0; i < numItems; i++) {
		PopupItem* item = (PopupItem*)popupItems->ItemAt(i);
		contentPane->RemoveChild(item);
		delete item;
	}
	delete popupItems;
	popupItems = new BList();
	focusRow = -1;
	if (moreRow != NULL) {
		contentPane->RemoveChild(moreRow);
		delete moreRow;
		moreRow = NULL;
	}
	ClearNames();

	ResizeTo(0, 0);
	contentPane->ResizeTo(0, 0);
}
