/*
 * Joins a running application's record to its 32 by 32 palette icon. The constructor takes
 * ownership of the record and fetches the icon once, through a temporary node; the getters then
 * read these two, which the destructor frees.
 */
#include "AppModel.h"

#include <InterfaceDefs.h>
#include <Node.h>
#include <NodeInfo.h>
#include <Rect.h>

AppModel::AppModel(app_info* app)
{
	appInfo = app;
	const entry_ref* ref = &app->ref;
	BNode* node = new BNode(ref);
	BNodeInfo* afi = new BNodeInfo(node);
	icon = new BBitmap(BRect(0, 0, 31, 31), B_CMAP8, false, false);
	afi->GetTrackerIcon(icon, B_LARGE_ICON);
	// The icon is all the model needs from the file.
	delete afi;
	delete node;
}

AppModel::~AppModel()
{
	delete icon;
	delete appInfo;
}

team_id
AppModel::GetTeamId()
{
	return appInfo->team;
}

BString*
AppModel::GetAppName()
{
	return new BString(appInfo->ref.name != NULL ? appInfo->ref.name : "");
}

BString*
AppModel::GetAppSig()
{
	return new BString(appInfo->signature, B_MIME_TYPE_LENGTH);
}

BBitmap*
AppModel::GetIcon()
{
	return icon;
}
