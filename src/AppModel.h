// One running application that has an icon in the dock: the roster's record
// of it and its icon. Made on the application thread, read by the dock
// window's thread, never changed afterwards. Once its team has quit, the
// dock window owns it and deletes it when no icon in the row draws it.
#pragma once

#include <Bitmap.h>
#include <OS.h>
#include <Roster.h>
#include <String.h>

class AppModel {
public:
	AppModel(app_info* app);
	~AppModel();

	team_id GetTeamId();
	// A new string each call, owned by the caller.
	BString* GetAppName();
	BString* GetAppSig();
	// The model's own icon: the model keeps it.
	BBitmap* GetIcon();

private:
	app_info* appInfo;
	BBitmap* icon;
};
