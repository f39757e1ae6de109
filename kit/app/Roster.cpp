// BRoster: running applications and their notices, from the desktop.
#include "Roster.h"

#include "Desktop.h"
#include "List.h"
#include "Message.h"
#include "ResetRoster.h"
#include "AppDefs.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Answers queries about running applications from the current desktop and passes its launch, quit
// and activation notices to watching messengers. StartWatching registers a target with the single
// hub, which installs itself as the desktop's sink; each notice then becomes a message posted to
// the watchers whose mask asks for it. The hub's mutex guards the watcher list and the desktop
// listened to, and is released before calls into the desktop or a messenger. Replacing the desktop
// or calling ResetRoster clears both.
struct Watcher {
	BMessenger target;
	uint32 mask;
};

// Forwards the desktop's notices to the watchers. Called on the desktop's
// thread; it only posts.
class RosterHub : public desktop::RosterSink {
public:
	status_t Watch(const BMessenger& target, uint32 mask)
	{
		desktop::Desktop* current = desktop::Current();
		if (current == NULL)
			return B_NO_INIT;
		{
			std::lock_guard<std::mutex> guard(mutex);
			for (Watcher& watcher : watchers) {
				if (watcher.target == target) {
					// Watching again replaces the mask rather than adding to it: a target that
					// asked for launches and now asks for quits gets quits only.
					watcher.mask = mask;
					return B_OK;
				}
			}
			watchers.push_back(Watcher{target, mask});
			if (listening == current)
				return B_OK;
			listening = current;
		}
		// Called without the mutex, because the desktop may be delivering a notice that needs it
		// in Notify.
		current->SetRosterSink(this);
		return B_OK;
	}

	// Forgets the watchers and leaves the desktop, which waits out a notice
	// in progress: the desktop's thread outlives the application.
	void Reset()
	{
		desktop::Desktop* was;
		{
			std::lock_guard<std::mutex> guard(mutex);
			watchers.clear();
			was = listening;
			listening = NULL;
		}
		// Must stay outside the mutex: this call waits for a notice in progress, and that notice
		// may itself be waiting for the mutex in Notify, so holding it would deadlock.
		if (was != NULL)
			was->SetRosterSink(NULL);
	}

	void AppLaunched(team_id team, const std::string& signature) override
	{
		Notify(B_SOME_APP_LAUNCHED, B_REQUEST_LAUNCHED, team, signature);
	}

	void AppQuit(team_id team, const std::string& signature) override
	{
		Notify(B_SOME_APP_QUIT, B_REQUEST_QUIT, team, signature);
	}

	void AppActivated(team_id team, const std::string& signature) override
	{
		Notify(B_SOME_APP_ACTIVATED, B_REQUEST_ACTIVATED, team, signature);
	}

private:
	void Notify(uint32 what, uint32 bit, team_id team, const std::string& signature)
	{
		std::vector<Watcher> targets;
		{
			std::lock_guard<std::mutex> guard(mutex);
			// Posting from a copy keeps the mutex free meanwhile. A watcher added after this point
			// misses this notice.
			targets = watchers;
		}
		BMessage notice(what);
		notice.AddInt32("be:team", team);
		notice.AddString("be:signature", signature.c_str());
		// One notice serves every target, since SendMessage does not take it over.
		for (const Watcher& watcher : targets) {
			if ((watcher.mask & bit) != 0)
				watcher.target.SendMessage(&notice);
		}
	}

	std::mutex mutex;
	std::vector<Watcher> watchers;
	desktop::Desktop* listening = NULL;
};

RosterHub& Hub()
{
	// Built on first use, so it does not depend on the order in which static objects are
	// initialized.
	static RosterHub hub;
	return hub;
}

// The watchers listened to the desktop that is going.
struct ForgetsOldDesktop {
	// Registers the callback during static initialization, before any call to StartWatching from
	// main.
	ForgetsOldDesktop() { desktop::OnReplace([] { Hub().Reset(); }); }
} forgetsOldDesktop;

BRoster theRoster;

// The desktop's launch flags sit where the roster's codes do, so that bits
// neither names reach the application as they were told.
static_assert(uint32(desktop::LaunchFlag::kMultipleLaunch) == B_MULTIPLE_LAUNCH);
static_assert(uint32(desktop::LaunchFlag::kExclusiveLaunch) == B_EXCLUSIVE_LAUNCH);
static_assert(uint32(desktop::LaunchFlag::kBackground) == B_BACKGROUND_APP);
static_assert(uint32(desktop::LaunchFlag::kArgvOnly) == B_ARGV_ONLY);

}  // namespace

const BRoster* be_roster = &theRoster;

void kit::ResetRoster()
{
	Hub().Reset();
}

app_info::app_info()
	: thread(-1), team(-1), port(-1), flags(0)
{
	signature[0] = '\0';
}

app_info::~app_info() = default;

BRoster::BRoster() = default;
BRoster::~BRoster() = default;

status_t BRoster::GetAppList(BList* teamIDList) const
{
	desktop::Desktop* current = desktop::Current();
	if (teamIDList == NULL)
		return B_BAD_VALUE;
	if (current == NULL)
		return B_NO_INIT;
	// The id itself is stored as the pointer value, so team 42 becomes an item with address 42.
	// Items must be cast back, never dereferenced or freed. The list is not emptied first.
	for (team_id team : current->Teams())
		teamIDList->AddItem(reinterpret_cast<void*>(static_cast<intptr_t>(team)));
	return B_OK;
}

status_t BRoster::GetRunningAppInfo(team_id team, app_info* info) const
{
	desktop::Desktop* current = desktop::Current();
	if (info == NULL)
		return B_BAD_VALUE;
	if (current == NULL)
		return B_NO_INIT;
	desktop::AppRecord record;
	if (!current->GetApp(team, &record))
		return B_BAD_TEAM_ID;
	info->thread = record.thread;
	info->team = record.team;
	info->port = record.port;
	info->flags = record.launch.Bits();
	info->ref = record.ref;
	// A signature too long for the array is cut, and still ends in a terminator.
	snprintf(info->signature, sizeof(info->signature), "%s", record.signature.c_str());
	return B_OK;
}

status_t BRoster::StartWatching(BMessenger target, uint32 eventMask) const
{
	// A messenger to another application's socket passes this check without that application being
	// contacted.
	if (!target.IsValid())
		return B_BAD_VALUE;
	return Hub().Watch(target, eventMask);
}
