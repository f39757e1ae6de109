// The kernel kit: snooze, the clock and thread numbers.
#include "OS.h"

#include <gtest/gtest.h>

#include <csignal>
#include <pthread.h>
#include <set>
#include <thread>
#include <vector>

// Checks that the clock does not run backwards, that a pause lasts at least as long as asked, and
// that thread numbers are stable and distinct. The pause tests time snooze with system_time, so
// they rest on the clock test.
TEST(OS, SystemTimeIsMonotonicMicroseconds)
{
	bigtime_t a = system_time();
	bigtime_t b = system_time();
	EXPECT_GT(a, 0);
	EXPECT_GE(b, a);
}

TEST(OS, SnoozeSleepsAtLeastThatLong)
{
	for (bigtime_t pause : {bigtime_t(0), bigtime_t(-5), bigtime_t(1000), bigtime_t(20000)}) {
		bigtime_t start = system_time();
		snooze(pause);
		EXPECT_GE(system_time() - start, pause);
	}
}

namespace {
void Ignore(int) {}
}  // namespace

// A signal in the middle does not cut the pause short.
TEST(OS, SnoozeRestartsAfterASignal)
{
	struct sigaction action = {};
	action.sa_handler = Ignore;
	struct sigaction old;
	ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);
	pthread_t sleeper = pthread_self();
	// Five signals about 5 ms apart land well inside the 60 ms pause, aimed at this thread through
	// the handle taken above.
	std::thread poker([sleeper] {
		for (int i = 0; i < 5; i++) {
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
			pthread_kill(sleeper, SIGUSR1);
		}
	});
	bigtime_t start = system_time();
	snooze(60000);
	bigtime_t slept = system_time() - start;
	poker.join();
	// Restored only after the join, since a late SIGUSR1 under the default action would end the
	// process.
	sigaction(SIGUSR1, &old, nullptr);
	EXPECT_GE(slept, 60000);
}

TEST(OS, FindThreadIsStablePerThreadAndNeverZero)
{
	thread_id self = find_thread(nullptr);
	EXPECT_NE(self, 0);
	EXPECT_EQ(find_thread(nullptr), self);
	// Sized up front: each thread writes through a reference into it.
	std::vector<thread_id> others(8);
	std::vector<std::thread> threads;
	for (auto& id : others)
		threads.emplace_back([&id] { id = find_thread(nullptr); });
	for (auto& t : threads)
		t.join();
	std::set<thread_id> distinct(others.begin(), others.end());
	distinct.insert(self);
	EXPECT_EQ(distinct.size(), others.size() + 1);
	EXPECT_EQ(distinct.count(0), 0u);
}
