// The bar: a bordered, floating window centred at the bottom of the main
// screen that holds the row of icons. It slides up into view and down out of
// it, and animates the row whenever an application is added or removed.
#pragma once

#include <OS.h>
#include <Point.h>
#include <Rect.h>
#include <Window.h>

class AppModel;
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

private:
	void Animate();

	DockView* dockView;
	BStringView* titleView;
	BPoint* anchor;
	SensorPane* sensor;
};
