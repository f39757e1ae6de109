#include "DockWindow.h"

#include "AppModel.h"
#include "DockItem.h"
#include "DockView.h"
#include "SensorPane.h"
#include "constants.h"

#include <Application.h>
#include <AppDefs.h>
#include <Bitmap.h>
#include <List.h>
#include <Message.h>
#include <MessageQueue.h>
#include <String.h>
#include <TranslationUtils.h>

static const int kSlideSteps = 12;
static const float kSlideStep = 5;
static const bigtime_t kSlidePause = 10000;

DockWindow::DockWindow(BRect frame, BPoint* anchor)
	: BWindow(frame, "dock", B_BORDERED_WINDOW, B_NOT_RESIZABLE, B_CURRENT_WORKSPACE)
{
	BBitmap* overlay = BTranslationUtils::GetBitmap("images/dock_team_button.png");
	dockView = new DockView(BRect(5, 5, 5, 44), this, anchor, overlay);
	AddChild(dockView);
	titleView = NULL;
	this->anchor = anchor;
	SetAccessibleRole(B_ACCESSIBLE_FRAME);
	SetFeel(B_FLOATING_ALL_WINDOW_FEEL);
	SetFlags(B_NO_WORKSPACE_ACTIVATION);
	sensor = new SensorPane(this, anchor);
	departedModels = new BList(20);
	changesMade = 0;
	updatesHeld = false;
	EnableUpdates();
}

DockWindow::~DockWindow()
{
}

void
DockWindow::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case ADD_TEAM: {
			void* model;
			if (message->FindPointer("model", &model) == B_OK)
				AddTeam((AppModel*)model);
			break;
		}
		case REMOVE_TEAM: {
			int32 team;
			if (message->FindInt32("team", &team) == B_OK) {
				// The controller's REMOVE_TEAM hands the model over; without
				// one, its owner keeps it.
				void* model;
				if (message->FindPointer("model", &model) == B_OK && model != NULL)
					departedModels->AddItem(model);
				RemoveTeam(team);
			}
			break;
		}
		case END_KEYBOARD_MODE:
			EndKeyboardMode();
			break;
		case LEFT_POPUP:
			dockView->LeftPopup();
			break;
		default:
			break;
	}
}

bool
DockWindow::QuitRequested()
{
	be_app->PostMessage(B_QUIT_REQUESTED);
	return true;
}

void
DockWindow::WindowActivated(bool active)
{
	// Told when the keyboard was taken from the bar.
	if (!active)
		EndKeyboardMode();
}

status_t
DockWindow::StartKeyboardMode(team_id active, bool move)
{
	if (dockView->InKeyboardMode()) {
		if (move)
			dockView->StartKeyboardMode(active);
		return B_OK;
	}
	status_t status = TakeKeyboard();
	if (status != B_OK)
		return status;
	dockView->StartKeyboardMode(active);
	return B_OK;
}

void
DockWindow::EndKeyboardMode()
{
	if (!dockView->InKeyboardMode())
		return;
	dockView->EndKeyboardMode();
	ReleaseKeyboard();
}

void
DockWindow::Show()
{
	if (!IsHidden())
		return;

	RemoveChild(sensor);
	BWindow::Show();
	for (int i = 0; i < kSlideSteps; i++) {
		MoveBy(0, -kSlideStep);
		UpdateIfNeeded();
		snooze(kSlidePause);
	}
}

void
DockWindow::Hide()
{
	// The keyboard goes back before the slide, not after it.
	EndKeyboardMode();
	for (int i = 0; i < kSlideSteps; i++) {
		MoveBy(0, kSlideStep);
		snooze(kSlidePause);
	}
	BWindow::Hide();
	// While the bar is away, the sensor watches for the pointer to call it back.
	AddChild(sensor);
}

void
DockWindow::AddTeam(AppModel* model)
{
	// The dock view keeps a copy of the name; this one is ours to release.
	BString* name = model->GetAppName();
	dockView->AddDockItem(this, name, model->GetTeamId(), model->GetIcon());
	delete name;
	dockView->LayoutItems();
	changesMade++;
	AnimateWhenSettled();
}

void
DockWindow::RemoveTeam(team_id team)
{
	// An icon that was never shown goes at once, and its coming with it.
	if (dockView->RemoveDockItem(team))
		changesMade--;
	else
		changesMade++;
	dockView->LayoutItems();
	AnimateWhenSettled();
}

void
DockWindow::AnimateWhenSettled()
{
	BMessageQueue* queue = MessageQueue();
	if (queue->FindMessage(ADD_TEAM, 0) != NULL || queue->FindMessage(REMOVE_TEAM, 0) != NULL) {
		// Nothing worth showing until the run: the row only has new targets.
		if (!updatesHeld) {
			DisableUpdates();
			updatesHeld = true;
		}
		return;
	}
	if (updatesHeld) {
		EnableUpdates();
		updatesHeld = false;
	}
	if (changesMade > 0)
		Animate();
	changesMade = 0;
	FreeDeparted();
}

void
DockWindow::FreeDeparted()
{
	dockView->FreeShrunkItems();
	// The ADD_TEAM that named a model came before its REMOVE_TEAM, so no
	// message still waiting here can name a model handed over.
	for (int32 i = departedModels->CountItems() - 1; i >= 0; i--) {
		AppModel* model = (AppModel*)departedModels->ItemAt(i);
		if (dockView->DrawsIcon(model->GetIcon()))
			continue;
		departedModels->RemoveItem(i);
		delete model;
	}
}

void
DockWindow::FollowAnchor()
{
	dockView->LayoutItems();
	SnapToTargets();
	if (IsHidden())
		MoveTo(Frame().left, anchor->y);
}

void
DockWindow::ResetDockItem(team_id team)
{
	dockView->ResetDockItem(team);
}

void
DockWindow::Animate()
{
	int fps = 20;
	int dur = 200;
	int frames = fps * dur / 1000;
	int pause = dur / frames;

	BList* items = dockView->GetItemList();
	int numItems = items->CountItems();
	float* stepX = new float[numItems];
	float* stepY = new float[numItems];
	float* stepW = new float[numItems];
	float* stepH = new float[numItems];

	for (int i = 0; i < numItems; i++) {
		DockItem* item = (DockItem*)items->ItemAt(i);
		const BPoint* targetPosition = item->GetTargetPosition();
		const BPoint* targetSize = item->GetTargetSize();
		BRect currentF = item->Frame();
		BRect currentB = item->Bounds();
		stepX[i] = (targetPosition->x - currentF.left) / frames;
		stepY[i] = (targetPosition->y - currentF.top) / frames;
		stepW[i] = (targetSize->x - currentB.right) / frames;
		stepH[i] = (targetSize->y - currentB.bottom) / frames;
	}

	int targetW = dockView->GetTargetWidth();
	int currentW = (int)dockView->Bounds().right;
	// Whole pixels: the integer division truncates toward zero.
	float stepView = (targetW - currentW) / frames;

	for (int f = 0; f < frames; f++) {
		for (int i = 0; i < numItems; i++) {
			DockItem* item = (DockItem*)items->ItemAt(i);
			item->MoveBy(stepX[i], stepY[i]);
			item->ResizeBy(stepW[i], stepH[i]);
		}
		dockView->ResizeBy(stepView, 0);
		ResizeTo(dockView->Bounds().right + 10, dockView->Bounds().bottom + 10);
		MoveTo(anchor->x - (dockView->Bounds().right + 10) / 2, anchor->y - 60);
		dockView->Invalidate();
		UpdateIfNeeded();
		snooze(pause * 1000);
	}

	delete[] stepX;
	delete[] stepY;
	delete[] stepW;
	delete[] stepH;
	SnapToTargets();
}

void
DockWindow::SnapToTargets()
{
	// Land exactly on the targets, whatever the steps left over.
	BList* items = dockView->GetItemList();
	int numItems = items->CountItems();
	// Icons freed after their shrink leave the row as high as they found it.
	int dockHeight = dockView->CountFreedItems() > 0 ? 39 : 0;
	for (int i = 0; i < numItems; i++) {
		DockItem* item = (DockItem*)items->ItemAt(i);
		const BPoint* targetPosition = item->GetTargetPosition();
		const BPoint* targetSize = item->GetTargetSize();
		// A removed icon rests at the top as a point; a live one where the
		// layout put it (the top, unless a full row made it smaller).
		item->MoveTo(targetPosition->x, item->GetDeleted() ? 0 : targetPosition->y);
		item->ResizeTo(targetSize->x, targetSize->y);
		dockHeight = 39;
	}
	int targetWidth = dockView->GetTargetWidth();
	dockView->ResizeTo(targetWidth, dockHeight);
	ResizeTo(targetWidth + 10, dockHeight + 10);
	MoveTo(anchor->x - ((targetWidth + 10) / 2), anchor->y - 60);
}
