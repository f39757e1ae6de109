// The desktop loop on its own: jobs, the Sync handshake, descriptors,
// processes and the display-lost path, with no display behind it.
#include "Deadline.h"
#include "Loop.h"

#include <gtest/gtest.h>

#include <sys/epoll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const bigtime_t kDeadline = deadline::Scaled<bigtime_t>(10000000);

// A loop whose hooks record what its turns saw.
class LoopFixture : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(loop.Usable());
	}

	void Start(desktop::Loop::Hooks hooks = {})
	{
		if (!hooks.pass) {
			hooks.pass = [this](const std::vector<pid_t>& ended) {
				std::lock_guard<std::mutex> guard(mutex);
				passes++;
				this->ended.insert(this->ended.end(), ended.begin(), ended.end());
				changed.notify_all();
			};
		}
		loop.Start("loop test", std::move(hooks));
	}

	template <typename Condition>
	bool WaitFor(Condition condition)
	{
		std::unique_lock<std::mutex> guard(mutex);
		return changed.wait_for(guard, std::chrono::microseconds(kDeadline), condition);
	}

	std::thread::id LoopThread()
	{
		std::thread::id id;
		loop.RunOnLoop([&] { id = std::this_thread::get_id(); });
		return id;
	}

	desktop::Loop loop;
	std::mutex mutex;
	std::condition_variable changed;
	int passes = 0;
	std::vector<pid_t> ended;
};

TEST_F(LoopFixture, PostedJobsRunOnTheLoopInOrderAndSyncWaitsForThem)
{
	Start();
	std::thread::id loopThread = LoopThread();
	ASSERT_NE(loopThread, std::this_thread::get_id());
	std::vector<int> order;
	std::vector<std::thread::id> where;
	for (int i = 0; i < 50; i++)
		loop.Post([&, i] {
			order.push_back(i);
			where.push_back(std::this_thread::get_id());
		});
	ASSERT_TRUE(loop.Sync(kDeadline));
	ASSERT_EQ(order.size(), 50u);
	for (int i = 0; i < 50; i++) {
		EXPECT_EQ(order[i], i);
		EXPECT_EQ(where[i], loopThread);
	}
}

TEST_F(LoopFixture, RunOnLoopFromManyThreadsAndFromTheLoopItself)
{
	Start();
	std::thread::id loopThread = LoopThread();
	std::atomic<int> ran{0};
	std::vector<std::thread> callers;
	for (int t = 0; t < 4; t++)
		callers.emplace_back([&] {
			for (int i = 0; i < 100; i++)
				loop.RunOnLoop([&] {
					if (std::this_thread::get_id() == loopThread)
						ran++;
				});
		});
	for (std::thread& caller : callers)
		caller.join();
	EXPECT_EQ(ran, 400);
	// A job that asks for another runs it at once rather than waiting for
	// itself; Sync from the loop cannot wait and says so.
	bool nested = false, syncOnLoop = true;
	loop.RunOnLoop([&] {
		loop.RunOnLoop([&] { nested = true; });
		syncOnLoop = loop.Sync(kDeadline);
	});
	EXPECT_TRUE(nested);
	EXPECT_FALSE(syncOnLoop);
}

TEST_F(LoopFixture, WithNoLoopRunningJobsRunOnTheCaller)
{
	std::thread::id where;
	loop.Post([&] { where = std::this_thread::get_id(); });
	EXPECT_EQ(where, std::this_thread::get_id());
	EXPECT_TRUE(loop.OnLoop());
	EXPECT_TRUE(loop.Sync(kDeadline));
}

TEST_F(LoopFixture, JobsStillWaitingWhenItStopsRunBeforeItGoes)
{
	Start();
	// The first job holds the loop until Stop is asked; the rest queue
	// behind it and are still waiting when the loop ends.
	std::atomic<bool> holding{false};
	loop.Post([&] {
		holding = true;
		while (!loop.Stopping())
			std::this_thread::yield();
	});
	while (!holding)
		std::this_thread::yield();
	std::atomic<int> ran{0};
	for (int i = 0; i < 10; i++)
		loop.Post([&] { ran++; });
	loop.Stop();
	EXPECT_EQ(ran, 10);
	// Once stopped, the caller runs its own jobs.
	loop.Post([&] { ran++; });
	EXPECT_EQ(ran, 11);
}

TEST_F(LoopFixture, SyncWithAnAskIsAnsweredOnlyWhenTheAnswerComes)
{
	Start();
	desktop::Loop::Answer kept;
	// The display never answers: a time-out, not a hang.
	EXPECT_FALSE(loop.Sync(20000, [&](desktop::Loop::Answer answer) { kept = answer; }));
	// An answer given in a later turn (the display's reply) releases the waiter.
	std::atomic<bool> asked{false};
	std::thread answerer([&] {
		while (!asked)
			std::this_thread::yield();
		loop.Post([&] { kept(); });
	});
	EXPECT_TRUE(loop.Sync(kDeadline, [&](desktop::Loop::Answer answer) {
		kept = answer;
		asked = true;
	}));
	answerer.join();
}

TEST_F(LoopFixture, AReadableDescriptorCallsItsCallbackUntilRemoved)
{
	int pipeFds[2];
	ASSERT_EQ(pipe(pipeFds), 0);
	std::atomic<int> calls{0};
	std::atomic<uint32> seen{0};
	ASSERT_TRUE(loop.Add(pipeFds[0], EPOLLIN, [&](uint32 events) {
		char byte;
		(void)!read(pipeFds[0], &byte, 1);
		seen = events;
		calls++;
	}));
	EXPECT_FALSE(loop.Add(pipeFds[0], EPOLLIN, {}));   // once only
	EXPECT_FALSE(loop.Add(-1, EPOLLIN, {}));
	Start();
	ASSERT_EQ(write(pipeFds[1], "x", 1), 1);
	WaitFor([&] { return calls == 1; });
	EXPECT_EQ(calls, 1);
	EXPECT_TRUE(seen & EPOLLIN);
	loop.RunOnLoop([&] { loop.Remove(pipeFds[0]); });
	ASSERT_EQ(write(pipeFds[1], "y", 1), 1);
	loop.Wake();
	ASSERT_TRUE(loop.Sync(kDeadline));
	EXPECT_EQ(calls, 1);
	loop.Stop();
	close(pipeFds[0]);
	close(pipeFds[1]);
}

TEST_F(LoopFixture, AWatchedProcessThatEndsIsToldOnce)
{
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0)
		_exit(0);
	Start();
	loop.RunOnLoop([&] {
		loop.WatchProcess(child);
		loop.WatchProcess(child);
		loop.WatchProcess(-1);
	});
	bool told = WaitFor([&] { return !ended.empty(); });
	// A zombie's pidfd is readable: told even if it ended before the watch.
	EXPECT_TRUE(told);
	loop.Wake();
	ASSERT_TRUE(loop.Sync(kDeadline));
	{
		std::lock_guard<std::mutex> guard(mutex);
		EXPECT_EQ(ended, std::vector<pid_t>{child});
	}
	loop.Stop();
	waitpid(child, nullptr, 0);
}

TEST_F(LoopFixture, WorkAlreadyWaitingSkipsTheSleep)
{
	// beforeSleep says work waits three times over: three turns come with
	// no wake at all, where a sleep would hang.
	std::atomic<int> pending{0};
	desktop::Loop::Hooks hooks;
	hooks.beforeSleep = [&] { return pending == 0; };
	hooks.pass = [&](const std::vector<pid_t>&) {
		std::lock_guard<std::mutex> guard(mutex);
		if (pending > 0)
			pending--;
		passes++;
		changed.notify_all();
	};
	Start(std::move(hooks));
	int before = 0;
	loop.RunOnLoop([&] {
		pending = 3;
		before = passes;
	});
	EXPECT_TRUE(WaitFor([&] { return pending == 0 && passes >= before + 3; }));
}

TEST_F(LoopFixture, ALostDisplayEndsTheLoopOnceAndFailsSync)
{
	std::atomic<int> lost{0};
	std::atomic<bool> goes{false};
	desktop::Loop::Hooks hooks;
	hooks.pass = [&](const std::vector<pid_t>&) {
		if (goes)
			loop.DisplayLost();
	};
	hooks.lost = [&] {
		lost++;
		std::lock_guard<std::mutex> guard(mutex);
		changed.notify_all();
	};
	Start(std::move(hooks));
	ASSERT_TRUE(loop.Sync(kDeadline));
	goes = true;
	EXPECT_FALSE(loop.Sync(kDeadline));
	EXPECT_TRUE(WaitFor([&] { return lost == 1; }));
	// With the loop gone, jobs run on the caller and Sync still fails.
	bool ran = false;
	loop.RunOnLoop([&] { ran = true; });
	EXPECT_TRUE(ran);
	EXPECT_FALSE(loop.Sync(kDeadline));
	loop.Stop();
	EXPECT_EQ(lost, 1);
}

TEST_F(LoopFixture, OnlyTheLoopThreadIsOnTheLoopWhileItRuns)
{
	Start();
	EXPECT_FALSE(loop.OnLoop());
	bool onLoop = false;
	loop.RunOnLoop([&] { onLoop = loop.OnLoop(); });
	EXPECT_TRUE(onLoop);
#ifdef CORVANE_CHECK_THREADS
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_DEATH(loop.AssertOnLoop("Test::Member"), "Test::Member runs off the desktop's loop");
#endif
	loop.Stop();
	EXPECT_TRUE(loop.OnLoop());
}

}  // namespace
