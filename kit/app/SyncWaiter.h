// Answers the control port's sync requests on a thread of its own: the
// idle wait lasts as long as the application is busy, and neither the
// application's thread nor the port's may wait behind it. Requests that
// come while a wait runs are answered by the next one, which starts after
// them. The thread starts at the first request and ends with the waiter.
//
// Ask is for the port's thread; the waiter settles each ticket exactly once
// through `tickets`, before its deadline.
#pragma once

#include "ControlTickets.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace kit {

class SyncWaiter {
public:
	using Clock = ControlTickets::Clock;

	explicit SyncWaiter(ControlTickets* tickets) : tickets(tickets) {}
	~SyncWaiter();

	void Ask(uint64 ticket, Clock::time_point deadline);

private:
	struct Request {
		uint64 ticket;
		Clock::time_point deadline;
	};

	void Run();
	static status_t Wait(Clock::time_point deadline);

	ControlTickets* tickets;
	std::mutex mutex;
	std::condition_variable changed;
	std::vector<Request> pending;   // under mutex
	bool stopping = false;          // under mutex
	std::thread thread;
};

}  // namespace kit
