// The roster part: other clients' toplevels from one window-list protocol,
// behind this small interface so that another protocol is one more
// implementation (ForeignToplevels.h is the wlroots one). What every
// protocol shares, the toplevels' records, teams and icons, is the
// ToplevelTable each keeps.
//
// Threads: Offer, BringWindowToFront and TakeDeliveries run on the loop
// thread (Offer also on the opening thread while the display starts); a
// protocol's own objects are the loop's and have no lock. Kit threads query
// Table(), under the table's lock.
#pragma once

#include "Loop.h"
#include "Notices.h"
#include "Protocols.h"
#include "ToplevelTable.h"

#include <string>
#include <vector>

namespace wayland {

class Roster {
public:
	// `loop` is the display's, for the loop-only members' checks.
	explicit Roster(const desktop::Loop& loop) : loop(loop) {}
	virtual ~Roster() = default;
	Roster(const Roster&) = delete;
	Roster& operator=(const Roster&) = delete;

	// A global the display does not bind itself: true when this roster
	// takes it as its window list.
	virtual bool Offer(wl_registry* registry, uint32 name, const std::string& interface,
		uint32 version) = 0;
	// The global this roster lists windows by, for the missing-protocol
	// message; whether the compositor offered it.
	virtual const char* Interface() const = 0;
	virtual bool Listening() const = 0;
	// Brings the toplevel `token` to the front on `seat`: back from
	// minimised first, then activated. An unknown token is ignored.
	virtual void BringWindowToFront(int32 token, wl_seat* seat) = 0;
	// Processes this roster watched (desktop::Loop::WatchProcess) ended.
	virtual void ProcessesEnded(const std::vector<pid_t>&) {}

	// The loop thread.
	void BringTeamToFront(team_id team, wl_seat* seat)
	{
		for (int32 token : table.FrontOrder(team))
			BringWindowToFront(token, seat);
	}
	// What the kit is to hear since the last call.
	std::vector<desktop::Delivery> TakeDeliveries()
	{
		loop.AssertOnLoop("Roster::TakeDeliveries");
		std::vector<desktop::Delivery> out;
		out.swap(deliveries);
		return out;
	}

	// Any thread.
	ToplevelTable& Table() { return table; }

protected:
	const desktop::Loop& loop;
	ToplevelTable table;
	std::vector<desktop::Delivery> deliveries;   // loop
};

}  // namespace wayland
