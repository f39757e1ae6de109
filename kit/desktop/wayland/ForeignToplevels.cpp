// wlroots' foreign-toplevel handles turned into the table's toplevels. What
// a handle sends is untrusted and cleaned on arrival (Decode.h).
#include "ForeignToplevels.h"

#include <algorithm>

namespace wayland {

// One toplevel as the compositor describes it. The handle events only write into pending; nothing
// reaches the table until Done passes the collected facts on together, so a title and a state sent
// in one batch are never seen apart.
struct ForeignToplevels::Handle {
	ForeignToplevels* owner = nullptr;
	zwlr_foreign_toplevel_handle_v1* proxy = nullptr;
	int32 token = 0;
	ToplevelFacts pending;   // what came since the last done
	bool minimised = false;  // as of the last done
	// Set by the first done and not cleared after; until then BringWindowToFront ignores the
	// toplevel.
	bool announced = false;
};

namespace {

using Handle = ForeignToplevels::Handle;

Handle* Of(void* data)
{
	return static_cast<Handle*>(data);
}

void Title(void* data, zwlr_foreign_toplevel_handle_v1*, const char* title)
{
	Of(data)->pending.title = CleanTitle(title);
}

void AppId(void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId)
{
	Of(data)->pending.appId = CleanAppId(appId);
}

void OutputEnter(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
void OutputLeave(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}

// Replaces the whole state instead of merging it, so a flag absent from the new array is off
// again. A null array gives the default state.
void StateChanged(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* array)
{
	Of(data)->pending.state = array != nullptr ? ParseToplevelState(array->data, array->size)
											   : ToplevelState();
}

void Done(void* data, zwlr_foreign_toplevel_handle_v1*)
{
	Handle* h = Of(data);
	h->owner->Done(h);
}

void Closed(void* data, zwlr_foreign_toplevel_handle_v1*)
{
	Handle* h = Of(data);
	h->owner->Closed(h);
}

void Parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

// Filled by position, so the order must be that of the protocol's listener struct.
const zwlr_foreign_toplevel_handle_v1_listener kHandleListener = {Title, AppId, OutputEnter,
	OutputLeave, StateChanged, Done, Closed, Parent};

void ManagerToplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
	zwlr_foreign_toplevel_handle_v1* handle)
{
	static_cast<ForeignToplevels*>(data)->NewToplevel(handle);
}

void ManagerFinished(void* data, zwlr_foreign_toplevel_manager_v1* manager)
{
	static_cast<ForeignToplevels*>(data)->Finished(manager);
}

const zwlr_foreign_toplevel_manager_v1_listener kManagerListener = {ManagerToplevel,
	ManagerFinished};

}  // namespace

ForeignToplevels::ForeignToplevels(const desktop::Loop& loop) : Roster(loop) {}

// The handle proxies go before the map is cleared, because each listener's data points at a Handle
// the map owns.
ForeignToplevels::~ForeignToplevels()
{
	for (auto& [token, h] : handles)
		zwlr_foreign_toplevel_handle_v1_destroy(h->proxy);
	handles.clear();
	if (manager != nullptr)
		zwlr_foreign_toplevel_manager_v1_destroy(manager);
}

const char* ForeignToplevels::Interface() const
{
	return zwlr_foreign_toplevel_manager_v1_interface.name;
}

// True only when this call bound the manager. A second one is turned down while the first is held;
// after Finished has cleared it, another can be taken.
bool ForeignToplevels::Offer(wl_registry* registry, uint32 name, const std::string& interface,
	uint32 version)
{
	loop.AssertOnLoop("ForeignToplevels::Offer");
	if (interface != zwlr_foreign_toplevel_manager_v1_interface.name || manager != nullptr)
		return false;
	// Capped at 3, the newest version whose events kHandleListener answers: an offer of 5 binds 3,
	// an offer of 1 binds 1.
	manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(registry, name,
		&zwlr_foreign_toplevel_manager_v1_interface, std::min(version, 3u)));
	zwlr_foreign_toplevel_manager_v1_add_listener(manager, &kManagerListener, this);
	return true;
}

void ForeignToplevels::NewToplevel(zwlr_foreign_toplevel_handle_v1* proxy)
{
	loop.AssertOnLoop("ForeignToplevels::NewToplevel");
	auto h = std::make_unique<Handle>();
	h->owner = this;
	h->proxy = proxy;
	h->token = table.Add();
	zwlr_foreign_toplevel_handle_v1_add_listener(proxy, &kHandleListener, h.get());
	// The listener keeps the raw pointer, which stays valid because moving the unique_ptr does not
	// move the Handle.
	handles[h->token] = std::move(h);
}

void ForeignToplevels::Done(Handle* h)
{
	loop.AssertOnLoop("ForeignToplevels::Done");
	h->minimised = h->pending.state.minimised;
	h->announced = true;
	table.Done(h->token, h->pending, &deliveries);
}

// The table hears of it first, while the token is still readable; the erase frees h, so nothing
// may use h after it.
void ForeignToplevels::Closed(Handle* h)
{
	loop.AssertOnLoop("ForeignToplevels::Closed");
	table.Close(h->token, &deliveries);
	zwlr_foreign_toplevel_handle_v1_destroy(h->proxy);
	handles.erase(h->token);
}

// Only the manager goes. The handles stay in the map and can still send done or closed, or be
// activated.
void ForeignToplevels::Finished(zwlr_foreign_toplevel_manager_v1* finished)
{
	// The compositor lists no more toplevels; the picture stays as it was.
	if (manager == finished) {
		zwlr_foreign_toplevel_manager_v1_destroy(manager);
		manager = nullptr;
	}
}

void ForeignToplevels::BringWindowToFront(int32 token, wl_seat* seat)
{
	loop.AssertOnLoop("ForeignToplevels::BringWindowToFront");
	auto found = handles.find(token);
	if (seat == nullptr || found == handles.end() || !found->second->announced)
		return;
	Handle* h = found->second.get();
	// Goes by the state at the last done, not by one still pending, and asks for the unminimise
	// ahead of the activation.
	if (h->minimised)
		zwlr_foreign_toplevel_handle_v1_unset_minimized(h->proxy);
	zwlr_foreign_toplevel_handle_v1_activate(h->proxy, seat);
}

}  // namespace wayland
