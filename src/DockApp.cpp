#include "DockApp.h"

#include "AppModel.h"
#include "DockWindow.h"
#include "PopupWindow.h"
#include "constants.h"

#include <Message.h>
#include <Messenger.h>
#include <Roster.h>
#include <Screen.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>

static const char* kSignature = "application/x-vnd.corvane-dock-tev";
static const uint32 kNormalWindow = 0;
static const uint32 kWindowScreen = 1026;
// The bar stands this far above the bottom edge; its icons 5 below its top.
static const float kBarRise = 60;
static const float kIconInset = 5;
static const float kIconSize = 39;

static void
SetAnchor(BPoint* anchor, BRect screenRect)
{
	// The midpoint, so that a main screen right of another is centred too.
	anchor->Set((screenRect.left + screenRect.right) / 2, screenRect.bottom);
}

DockApp::DockApp()
	: BApplication(kSignature)
{
	BRect screenRect = BScreen(B_MAIN_SCREEN_ID).Frame();
	anchor = new BPoint();
	SetAnchor(anchor, screenRect);
	popup = new PopupWindow();
	BRect windowFrame(anchor->x, anchor->y, anchor->x, 40);
	dock = new DockWindow(windowFrame, anchor);
	runningApps = new BList(20);
	activeTeam = -1;
	Initialize();
}

DockApp::~DockApp()
{
}

void
DockApp::Initialize()
{
	ShowDock();

	// Watching first: an application that starts while the list is read is
	// then heard of by its notice, if not by the list (AppLaunched takes the
	// one that comes second as the same arrival).
	BMessenger messenger(this, NULL, NULL);
	if (be_roster->StartWatching(messenger, B_REQUEST_LAUNCHED | B_REQUEST_QUIT
			| B_REQUEST_ACTIVATED) == B_OK)
		std::cout << "WATCHING";

	BList* teams = new BList(20);
	be_roster->GetAppList(teams);
	for (int32 i = 0; i < teams->CountItems(); i++) {
		team_id team = (team_id)(intptr_t)teams->ItemAt(i);
		AppModel* model = GetAppModel(team);
		if (model != NULL) {
			runningApps->AddItem(model);
			AddTeamToDock(model);
		}
	}
}

void
DockApp::MessageReceived(BMessage* message)
{
	int32 team;
	int32 value;
	switch (message->what) {
		case B_SOME_APP_LAUNCHED:
			if (message->FindInt32("be:team", &team) == B_OK)
				AppLaunched(team);
			break;
		case B_SOME_APP_QUIT:
			if (message->FindInt32("be:team", &team) == B_OK)
				AppQuit(team);
			break;
		case B_SOME_APP_ACTIVATED:
			if (message->FindInt32("be:team", &team) == B_OK)
				AppActivated(team);
			break;
		case SHOW_DOCK:
			ShowDock();
			break;
		case HIDE_DOCK:
			HideDock();
			break;
		case SHOW_POPUP:
			ShowPopupAsked(message);
			break;
		case HIDE_POPUP:
			if (message->FindInt32("team_id", &team) == B_OK)
				HidePopup(team);
			break;
		case SHOW_WINDOW:
			if (message->FindInt32("window_id", &value) == B_OK) {
				do_window_action(value, B_BRING_TO_FRONT, BRect(0, 0, 0, 0), false);
				HideDock();
			}
			break;
		case SHOW_TEAM:
			if (message->FindInt32("team_id", &team) == B_OK) {
				do_bring_to_front_team(BRect(0, 0, 0, 0), team, false);
				HideDock();
			}
			break;
		case FOCUS_DOCK:
		case POPUP_FOCUS:
		case POPUP_INVOKE:
			KeyboardCommand(message);
			break;
		case B_SCREEN_CHANGED: {
			BRect frame;
			if (message->FindRect("frame", &frame) == B_OK)
				ScreenChanged(frame);
			break;
		}
		default:
			break;
	}
}

void
DockApp::ShowPopupAsked(BMessage* message)
{
	int32 team;
	int32 posX;
	if (message->FindInt32("team_id", &team) != B_OK
		|| message->FindInt32("xpos", &posX) != B_OK)
		return;
	// The icon's own frame when it sent one; else one of full size.
	BRect iconFrame;
	if (message->FindRect("icon_frame", &iconFrame) != B_OK) {
		float top = anchor->y - kBarRise + kIconInset;
		iconFrame.Set(posX, top, posX + kIconSize, top + kIconSize);
	}
	ShowPopup(team, posX, iconFrame);
}

void
DockApp::KeyboardCommand(BMessage* message)
{
	if (message->what == FOCUS_DOCK) {
		// The control port answers with this: B_BUSY when another program
		// holds the keyboard. An icon names itself for a screen reader's
		// GrabFocus; the ctl names none.
		int32 team;
		bool named = message->FindInt32("team_id", &team) == B_OK;
		status_t result = StartKeyboardMode(named ? team : activeTeam, named);
		if (result != B_OK)
			message->AddInt32("kit:status", result);
		return;
	}
	// The keys follow the popup only while it is shown (a team with no
	// listed window counts as open with nothing shown).
	if (status == STATE_SHOWING_POPUP && !popup->IsHidden())
		popup->PostMessage(message);
	else
		dock->PostMessage(LEFT_POPUP);
}

void
DockApp::AppLaunched(team_id team)
{
	std::cerr << "APP lUANCHED\n";
	// Already here: listed at start and heard of again, or told twice.
	if (FindAppModel(team) != NULL) {
		std::cerr << "MODEL IS OK\n";
		return;
	}
	AppModel* model = GetAppModel(team);
	if (model != NULL) {
		std::cerr << "MODEL IS OK\n";
		ShowDock();
		// The icons are about to move: a popup would stay over the wrong one.
		HidePopup(-1);
		runningApps->AddItem(model);
		AddTeamToDock(model);
	} else
		std::cerr << "MODEL IS NOT ok\n";
}

void
DockApp::AppQuit(team_id team)
{
	ShowDock();
	if (FindAppModel(team) != NULL)
		HidePopup(-1);
	RemoveTeamFromDock(team);
}

void
DockApp::AppActivated(team_id team)
{
	activeTeam = team;
	// Another application chosen (a click on it): the keys go back to it.
	dock->PostMessage(END_KEYBOARD_MODE);
}

status_t
DockApp::StartKeyboardMode(team_id team, bool move)
{
	ShowDock();
	// A popup the pointer opened belongs to the pointer.
	HidePopup(-1);
	dock->LockLooper();
	status_t result = dock->StartKeyboardMode(team, move);
	dock->UnlockLooper();
	return result;
}

void
DockApp::ShowDock()
{
	// Only this thread hides the dock: seen up, it stays up, and there is no
	// need to wait for the lock behind a run of the dock's animation (a burst
	// of launches would otherwise take one run each).
	if (!dock->IsHidden())
		return;
	dock->LockLooper();
	if (dock->IsHidden()) {
		status = STATE_SHOWING;
		dock->Show();
	}
	dock->UnlockLooper();
}

void
DockApp::HideDock()
{
	if (status == STATE_SHOWING_POPUP)
		HidePopup(-1);

	dock->LockLooper();
	if (!dock->IsHidden()) {
		dock->Hide();
		dock->ResetDockItem(-1);
	}
	dock->UnlockLooper();
}

void
DockApp::ScreenChanged(BRect frame)
{
	// The popup belongs to the old place; the pointer brings it back.
	HidePopup(-1);
	// Every holder shares the anchor: written under the dock window's lock,
	// which the dock window's thread holds whenever it reads it.
	dock->LockLooper();
	SetAnchor(anchor, frame);
	dock->FollowAnchor();
	dock->UnlockLooper();
}

void
DockApp::ShowPopup(team_id team, int32 posX, BRect iconFrame)
{
	if (status == STATE_SHOWING_POPUP)
		HidePopup(-1);
	if (status != STATE_SHOWING)
		return;

	status = STATE_SHOWING_POPUP;
	BList* windowList = GetWindowInfo(team);

	popup->LockLooper();
	popup->AddItems(windowList);
	popup->SetIconFrame(iconFrame);
	popup->Show(posX, (int32)(anchor->y - kBarRise), team);
	popup->UnlockLooper();

	// The popup has copied what it shows.
	for (int32 i = 0; i < windowList->CountItems(); i++)
		free(windowList->ItemAt(i));
	delete windowList;
}

void
DockApp::HidePopup(team_id team)
{
	if (status != STATE_SHOWING_POPUP)
		return;
	status = STATE_SHOWING;

	dock->LockLooper();
	dock->ResetDockItem(team);
	dock->UnlockLooper();

	popup->LockLooper();
	popup->Hide();
	popup->UnlockLooper();
}

AppModel*
DockApp::GetAppModel(team_id team)
{
	app_info* aInfo = new app_info();
	if (be_roster->GetRunningAppInfo(team, aInfo) != B_OK) {
		delete aInfo;
		return NULL;
	}

	const char* name = aInfo->ref.name != NULL ? aInfo->ref.name : "";
	if ((aInfo->flags != 0 && strcmp(name, "Terminal") != 0)
		|| strcmp(name, "Deskbar") == 0) {
		delete aInfo;
		return NULL;
	}
	return new AppModel(aInfo);
}

AppModel*
DockApp::FindAppModel(team_id team)
{
	int32 n = runningApps->CountItems();
	for (int32 i = 0; i < n; i++) {
		AppModel* model = (AppModel*)runningApps->ItemAt(i);
		if (model->GetTeamId() == team)
			return model;
	}
	return NULL;
}

void
DockApp::AddTeamToDock(AppModel* model)
{
	BMessage message(ADD_TEAM);
	message.AddPointer("model", model);
	dock->PostMessage(&message);
}

void
DockApp::RemoveTeamFromDock(team_id team)
{
	AppModel* model = FindAppModel(team);
	if (model == NULL)
		return;

	BMessage message(REMOVE_TEAM);
	message.AddInt32("team", team);
	// Handed over: the dock item goes on drawing its icon while it shrinks,
	// and the dock window deletes the model once it has gone.
	message.AddPointer("model", model);
	dock->PostMessage(&message);
	runningApps->RemoveItem(model);
}

BList*
DockApp::GetWindowInfo(team_id teamId)
{
	int32 count = 0;
	int32* tokens = get_token_list(teamId, &count);
	if (tokens == NULL)
		count = 0;

	BList* windows = new BList(count);
	for (int32 j = 0; j < count; j++) {
		window_info* wInfo = get_window_info(tokens[j]);
		if (wInfo == NULL)
			continue;
		if (WindowShouldBeListed(wInfo->w_type)
			&& (wInfo->show_hide_level <= 0 || wInfo->is_mini))
			windows->AddItem(wInfo);
		else
			free(wInfo);
	}
	free(tokens);
	return windows;
}

bool
DockApp::WindowShouldBeListed(uint32 behavior)
{
	return behavior == kNormalWindow || behavior == kWindowScreen;
}
