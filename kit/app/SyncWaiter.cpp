// Sync requests, answered once the loopers are idle.
#include "SyncWaiter.h"

#include "LooperIdle.h"
#include "QuitSignals.h"

#include <algorithm>

namespace kit {

namespace {

// Short slices, so that the waiter's end never waits for a long one.
const bigtime_t kSlice = 100000;

}  // namespace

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

status_t SyncWaiter::Wait(Clock::time_point deadline)
{
	while (Clock::now() < deadline) {
		if (WaitForIdle(kSlice))
			return B_OK;
		std::lock_guard<std::mutex> guard(mutex);
		if (stopping)
			return B_NOT_ALLOWED;
	}
	return B_TIMED_OUT;
}

}  // namespace kit
