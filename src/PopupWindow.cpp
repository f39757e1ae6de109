#include "PopupWindow.h"

#include "ContentPane.h"
#include "DockApp.h"
#include "PopupItem.h"

#include <Font.h>
#include <InterfaceDefs.h>
#include <Rect.h>
#include <TranslationUtils.h>

// Room beside the widest name.
static const float kNamePadding = 10;
// The popup reaches this far below the y it is shown at, over the bar's top.
static const float kOverlap = 3;

PopupWindow::PopupWindow()
	: BWindow(BRect(0, 0, 0, 0), "popup", B_BORDERED_WINDOW, B_NOT_RESIZABLE,
		B_CURRENT_WORKSPACE)
{
	itemButton = BTranslationUtils::GetBitmap("images/dock_window_button.png");
	SetFeel(B_FLOATING_ALL_WINDOW_FEEL);
	SetFlags(B_NO_WORKSPACE_ACTIVATION);
	contentPane = new ContentPane();
	ready = false;
	height = 20;
	popupItems = new BList();
	team = -1;
	maxWidth = 0;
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
PopupWindow::AddItems(BList* windowList)
{
	int32 numItems = windowList->CountItems();
	maxWidth = 0;

	// Every name is measured first, so that every row is made at the final width.
	for (int32 i = 0; i < numItems; i++) {
		window_info* wInfo = (window_info*)windowList->ItemAt(i);
		float tmp = BFont().StringWidth(wInfo->name) + kNamePadding;
		if (tmp > maxWidth)
			maxWidth = tmp;
	}

	for (int32 i = 0; i < numItems; i++) {
		window_info* wInfo = (window_info*)windowList->ItemAt(i);
		BString* title = new BString(wInfo->name);
		AddMenuItem(title, wInfo->id);
	}
}

void
PopupWindow::AddMenuItem(BString* title, int32 windowId)
{
	int32 k = popupItems->CountItems();
	BRect f(0, k * height, maxWidth, (k + 1) * height);
	PopupItem* pi = new PopupItem(f, title, windowId, team, itemButton);
	popupItems->AddItem(pi);
	contentPane->AddChild(pi);

	ResizeTo(maxWidth, (k + 1) * height);
	contentPane->ResizeTo(maxWidth, (k + 1) * height);
}

void
PopupWindow::Show(int32 x, int32 y, team_id team)
{
	MoveTo(x, y - Bounds().bottom + kOverlap);
	this->team = team;
	contentPane->InitWindow(team);

	// The rows were made before the team was named.
	int32 numItems = popupItems->CountItems();
	for (int32 i = 0; i < numItems; i++)
		((PopupItem*)popupItems->ItemAt(i))->SetTeam(team);

	if (numItems > 0) {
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

	ResizeTo(0, 0);
	contentPane->ResizeTo(0, 0);
}
