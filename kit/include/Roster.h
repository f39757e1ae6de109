// The system roster: the running applications and notices of their launch,
// quit and activation. `be_roster` is valid for the whole program.
//
// Notices are messages B_SOME_APP_LAUNCHED, B_SOME_APP_QUIT and
// B_SOME_APP_ACTIVATED with the int32 field "be:team" (and the string
// "be:signature" where known), sent to every watching messenger.
#pragma once

#include "Entry.h"
#include "Messenger.h"
#include "OS.h"

class BList;

enum { B_MIME_TYPE_LENGTH = 256 };

// launch flags
enum : uint32 {
	B_MULTIPLE_LAUNCH = 0x1,
	B_EXCLUSIVE_LAUNCH = 0x2,
	B_BACKGROUND_APP = 0x4,
	B_ARGV_ONLY = 0x8,
};

// StartWatching masks
enum : uint32 {
	B_REQUEST_LAUNCHED = 0x1,
	B_REQUEST_QUIT = 0x2,
	B_REQUEST_ACTIVATED = 0x4,
};

struct app_info {
	app_info();
	~app_info();

	thread_id thread;
	team_id team;
	port_id port;
	uint32 flags;
	entry_ref ref;
	char signature[B_MIME_TYPE_LENGTH];
};

class BRoster {
public:
	BRoster();
	~BRoster();

	// Appends the team_id of every running application, one per item slot.
	status_t GetAppList(BList* teamIDList) const;
	// B_OK and a filled record for a running application; B_BAD_TEAM_ID else.
	status_t GetRunningAppInfo(team_id team, app_info* info) const;
	status_t StartWatching(BMessenger target,
		uint32 eventMask = B_REQUEST_LAUNCHED | B_REQUEST_QUIT) const;
};

extern const BRoster* be_roster;
