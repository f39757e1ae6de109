// Type and icon information of a node. GetTrackerIcon gives the icon the
// desktop shows for the file (for an application, the application's own).
#pragma once

#include "InterfaceDefs.h"
#include "Node.h"

class BBitmap;

class BNodeInfo {
public:
	BNodeInfo();
	explicit BNodeInfo(BNode* node);
	~BNodeInfo();
	status_t SetTo(BNode* node);
	status_t InitCheck() const;
	status_t GetTrackerIcon(BBitmap* icon, icon_size which = B_LARGE_ICON) const;

private:
	BNode* node;
};
