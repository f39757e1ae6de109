// Sync requests, answered once the loopers are idle.
#include "SyncWaiter.h"

#include "LooperIdle.h"
#include "QuitSignals.h"

#include <algorithm>

namespace kit {

SyncWaiter::~SyncWaiter()
{
	{
		std::lock_guard<std::mutex> guard(mutex);
		stopping = true;
	}
	changed.notify_all();
	if (thread.joinable())
		thread.join();
}

void SyncWaiter::Ask(uint64 ticket, Clock::time_point deadline)
{
	{
		std::lock_guard<std::mutex> guard(mutex);
		pending.push_back({ticket, deadline});
		if (!thread.joinable())
			thread = ThreadWithoutQuitSignals([this] { Run(); });
	}
	changed.notify_all();
}

void SyncWaiter::Run()
{
	std::unique_lock<std::mutex> guard(mutex);
	while (true) {
		changed.wait(guard, [this] { return stopping || !pending.empty(); });
		if (stopping)
			return;
		std::vector<Request> asked;
		asked.swap(pending);
		guard.unlock();
		// The earliest sender sets how long this wait may last.
		auto deadline = std::min_element(asked.begin(), asked.end(),
			[](const Request& a, const Request& b) { return a.deadline < b.deadline; })->deadline;
		status_t status = Wait(deadline);
		for (const Request& request : asked)
			tickets->Settle(request.ticket, status);
		guard.lock();
	}
}

// One wait for the whole time: the idle wait may end in a round trip to the
// desktop, which a short slice would cut off again and again on a busy
// machine. The waiter's end is not held up by it for long: by then the
// loopers have stopped, so the wait ends at once.
status_t SyncWaiter::Wait(Clock::time_point deadline)
{
	auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
	if (left.count() <= 0)
		return B_TIMED_OUT;
	return WaitForIdle(left.count()) ? B_OK : B_TIMED_OUT;
}

}  // namespace kit
