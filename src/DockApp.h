// The application object: builds the dock and its popup at start, follows
// the roster's launch and quit notices, and turns the dock's messages into
// actions. Also declares the window server's calls the dock uses; the kit
// defines them.
#pragma once

#include <Application.h>
#include <List.h>
#include <OS.h>
#include <Point.h>
#include <Rect.h>

#include <cstddef>

class AppModel;
class BMessage;
class DockWindow;
class PopupWindow;

// The window server's record of one window. Its layout is fixed by the
// server; `name` runs on past the declared end of the record.
struct window_info {
	team_id team;
	int32 id;
	int32 thread;
	int32 client_token;
	int32 client_port;
	uint32 workspaces;
	int32 layer;
	uint32 w_type;
	uint32 flags;
	int32 window_left;
	int32 window_top;
	int32 window_right;
	int32 window_bottom;
	int32 show_hide_level;
	bool is_mini;
	char name[1];
};

static_assert(offsetof(window_info, team) == 0);
static_assert(offsetof(window_info, id) == 4);
static_assert(offsetof(window_info, thread) == 8);
static_assert(offsetof(window_info, client_token) == 12);
static_assert(offsetof(window_info, client_port) == 16);
static_assert(offsetof(window_info, workspaces) == 20);
static_assert(offsetof(window_info, layer) == 24);
static_assert(offsetof(window_info, w_type) == 28);
static_assert(offsetof(window_info, flags) == 32);
static_assert(offsetof(window_info, window_left) == 36);
static_assert(offsetof(window_info, window_top) == 40);
static_assert(offsetof(window_info, window_right) == 44);
static_assert(offsetof(window_info, window_bottom) == 48);
static_assert(offsetof(window_info, show_hide_level) == 52);
static_assert(offsetof(window_info, is_mini) == 56);
static_assert(offsetof(window_info, name) == 57);
static_assert(sizeof(window_info) == 60);

enum window_action {
	B_MINIMIZE_WINDOW = 0,
	B_BRING_TO_FRONT = 1
};

// A malloc'd array of the team's window tokens, or NULL (count untouched)
// when the team has none; the caller frees it.
int32* get_token_list(team_id team, int32* count);
// A malloc'd record for one token, or NULL; the caller frees it.
window_info* get_window_info(int32 token);
void do_window_action(int32 id, int32 action, BRect zoomRect, bool zoom);
void do_bring_to_front_team(BRect zoomRect, team_id team, bool zoom);

class DockApp : public BApplication {
public:
	DockApp();
	virtual ~DockApp();

	virtual void MessageReceived(BMessage* message);

private:
	friend struct DockAppTestAccess;

	void Initialize();
	void AppLaunched(team_id team);
	void AppQuit(team_id team);
	void AppActivated(team_id team);
	void ShowDock();
	void HideDock();
	void ShowPopup(team_id team, int32 posX, BRect iconFrame);
	// SHOW_POPUP's fields, checked, to ShowPopup.
	void ShowPopupAsked(BMessage* message);
	// FOCUS_DOCK, and the keys the bar sends on to the popup.
	void KeyboardCommand(BMessage* message);
	void HidePopup(team_id team);
	void ScreenChanged(BRect frame);
	// corvane-dock-ctl focus: the bar in, holding the keyboard, the focus on
	// the icon of `team`; `move` moves it there in keyboard mode too.
	status_t StartKeyboardMode(team_id team, bool move);

	// The running-application registry.
	AppModel* GetAppModel(team_id team);
	AppModel* FindAppModel(team_id team);
	void AddTeamToDock(AppModel* model);
	void RemoveTeamFromDock(team_id team);

	// The team window listing.
	BList* GetWindowInfo(team_id teamId);
	bool WindowShouldBeListed(uint32 behavior);

	DockWindow* dock;
	PopupWindow* popup;
	BPoint* anchor;
	BList* runningApps;
	int status;
	// The application last activated, whose icon keyboard mode starts on.
	team_id activeTeam;
};
