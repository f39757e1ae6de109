// The commands the control port has handed to the application, between the
// port's thread and the application's. A command is carried out only while
// its sender still waits: the application claims its ticket before acting,
// the port cancels it when the time to act has passed, and whichever comes
// first wins, so a sender told "not done" is never proved wrong. Settled
// tickets (handled, refused, synced) go back to the port through an eventfd.
//
// Any thread may call every member; the one mutex is a leaf.
#pragma once

#include "SupportDefs.h"
#include "UniqueFd.h"

#include <chrono>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace kit {

class ControlTickets {
public:
	using Clock = std::chrono::steady_clock;

	ControlTickets();
	// False when the eventfd could not be made.
	bool Valid() const { return settledFd.Valid(); }
	// Readable while settled tickets wait to be taken.
	int SettledFd() const { return settledFd.Get(); }

	// The port: `ticket` is with the application, to be done before `actBy`.
	void Expect(uint64 ticket, Clock::time_point actBy);
	// The port: true when `ticket` had not been claimed; it never will be.
	bool Cancel(uint64 ticket);
	// The application: true when it may carry `ticket` out now. A late or
	// cancelled ticket is refused (and a late one settled as timed out).
	bool Claim(uint64 ticket);

	void Settle(uint64 ticket, status_t status);
	std::vector<std::pair<uint64, status_t>> TakeSettled();

private:
	std::mutex mutex;
	std::map<uint64, Clock::time_point> expected;         // under mutex
	std::vector<std::pair<uint64, status_t>> settled;     // under mutex
	UniqueFd settledFd;
};

}  // namespace kit
