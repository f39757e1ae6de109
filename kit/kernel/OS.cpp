// The kernel kit's pauses, clock and thread numbers, over POSIX.
#include "OS.h"

#include <atomic>
#include <cerrno>
#include <ctime>

void snooze(bigtime_t microseconds)
{
	if (microseconds <= 0)
		return;
	timespec left;
	left.tv_sec = time_t(microseconds / 1000000);
	left.tv_nsec = long(microseconds % 1000000) * 1000;
	while (nanosleep(&left, &left) != 0 && errno == EINTR) {
	}
}

bigtime_t system_time()
{
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return bigtime_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Only the calling thread can be named: any name gives the caller's number.
thread_id find_thread(const char* name)
{
	static std::atomic<thread_id> next{1};
	thread_local thread_id self = next.fetch_add(1, std::memory_order_relaxed);
	return self;
}
