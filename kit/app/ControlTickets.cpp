// Tickets of the commands with the application.
#include "ControlTickets.h"

#include <sys/eventfd.h>

namespace kit {

// Keeps each expected ticket in a map until Cancel or Claim removes it, which only one of them can
// do; outcomes collect in a list, and the eventfd wakes whoever polls for them.
ControlTickets::ControlTickets() : settledFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void ControlTickets::Expect(uint64 ticket, Clock::time_point actBy)
{
	std::lock_guard<std::mutex> guard(mutex);
	expected[ticket] = actBy;
}

bool ControlTickets::Cancel(uint64 ticket)
{
	std::lock_guard<std::mutex> guard(mutex);
	return expected.erase(ticket) != 0;
}

bool ControlTickets::Claim(uint64 ticket)
{
	bool late;
	{
		std::lock_guard<std::mutex> guard(mutex);
		auto found = expected.find(ticket);
		if (found == expected.end())
			return false;
		late = Clock::now() >= found->second;
		expected.erase(found);
	}
	// Settle takes the same non-recursive mutex, so it must wait until the guard's scope has
	// ended.
	if (late)
		Settle(ticket, B_TIMED_OUT);
	return !late;
}

void ControlTickets::Settle(uint64 ticket, status_t status)
{
	{
		std::lock_guard<std::mutex> guard(mutex);
		settled.emplace_back(ticket, status);
	}
	uint64 one = 1;
	ssize_t ignored = write(settledFd.Get(), &one, sizeof(one));
	(void)ignored;
}

std::vector<std::pair<uint64, status_t>> ControlTickets::TakeSettled()
{
	uint64 count;
	// The counter is reset before the list is taken: a ticket settled in between leaves the
	// descriptor readable, whereas the opposite order could lose its wake-up.
	ssize_t ignored = read(settledFd.Get(), &count, sizeof(count));
	(void)ignored;
	std::vector<std::pair<uint64, status_t>> taken;
	std::lock_guard<std::mutex> guard(mutex);
	taken.swap(settled);
	return taken;
}

}  // namespace kit
