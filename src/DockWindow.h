// The bar: a bordered, floating window centred at the bottom of the main
// screen that holds the row of icons. It slides up into view and down out of
// it, and animates the row whenever an application is added or removed. In
// keyboard mode it holds the keyboard, which it gives back when the mode
// ends: Escape, the pointer on the row, another application activated, the
// bar sliding away, or the keyboard taken from it.
#pragma once

#include <OS.h>
#include <Point.h>
#include <Rect.h>
#include <Window.h>

class AppModel;
class BList;
class BMessage;
class BStringView;
class DockView;
class SensorPane;

class DockWindow : public BWindow {
public:
	DockWindow(BRect frame, BPoint* anchor);
	virtual ~DockWindow();

	virtual void MessageReceived(BMessage* message);
	virtual bool QuitRequested();
	virtual void WindowActivated(bool active);
	virtual void Show();
	virtual void Hide();

	void AddTeam(AppModel* model);
	void RemoveTeam(team_id team);
	void ResetDockItem(team_id team);
	// The anchor has new values: the row fits the new screen, and the bar
	// (shown or away) and the sensor stand at the new place at once.
	void FollowAnchor();
	// B_OK once the bar holds the keyboard with the focus on the icon of
	// `active` (else the first); else why not (B_BUSY: another program
	// holds the keyboard), and nothing changed. Already in keyboard mode,
	// the focus stays unless `move`.
	status_t StartKeyboardMode(team_id active, bool move);
	void EndKeyboardMode();

private:
	// Animates the changes made so far unless more are waiting, which the
	// run that follows the last of them carries out with these.
	void AnimateWhenSettled();
	void Animate();
	void SnapToTargets();
	// Frees the icons that have shrunk away, and the models of quit teams
	// whose icon has gone with them.
	void FreeDeparted();

	DockView* dockView;
	BStringView* titleView;
	BPoint* anchor;
	SensorPane* sensor;
	// Models of teams that quit, handed over by the controller with
	// REMOVE_TEAM; each is deleted once no icon draws it.
	BList* departedModels;
	int32 changesMade;
	bool updatesHeld;
};
