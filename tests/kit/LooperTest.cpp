// BLooper, BHandler and BMessenger: FIFO order, one message at a time on the
// looper's own thread, the lock shared with the dispatch, and clean failure
// after the looper has gone.
#include "KitFixture.h"
#include "LooperPort.h"
#include "Messenger.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <map>

namespace {

using kittest::Shared;
using kittest::WaitIdle;

constexpr uint32 kWork = 'WORK';

struct Received {
	int32 sender;
	int32 sequence;
	std::thread::id thread;
};

// Records every message and checks that no two dispatches ever overlap,
// neither with each other nor with a caller holding the lock.
class Recorder : public BLooper {
public:
	Recorder() : BLooper("recorder") {}

	void MessageReceived(BMessage* message) override
	{
		if (inside.fetch_add(1) != 0 || lockedOutside)
			overlaps++;
		if (!IsLocked())
			unlocked++;
		int32 sender = -1, sequence = -1;
		if (message->what == kWork && message->FindInt32("sender", &sender) == B_OK
			&& message->FindInt32("sequence", &sequence) == B_OK)
			received.Add({sender, sequence, std::this_thread::get_id()});
		else
			others.Add(message->what);
		if (pause > 0)
			snooze(pause);
		handled++;
		inside--;
	}

	Shared<Received> received;
	Shared<uint32> others;
	std::atomic<int> inside{0};
	std::atomic<bool> lockedOutside{false};
	std::atomic<int> overlaps{0};
	std::atomic<int> unlocked{0};
	std::atomic<int32> handled{0};
	bigtime_t pause = 0;
};

BMessage Work(int32 sender, int32 sequence)
{
	BMessage message(kWork);
	message.AddInt32("sender", sender);
	message.AddInt32("sequence", sequence);
	return message;
}

// Ends a looper from the test thread: Quit from another thread wants the lock.
void QuitLooper(BLooper* looper)
{
	ASSERT_TRUE(looper->Lock());
	looper->Quit();
}

}  // namespace

TEST(BLooper, MessagesFromManyThreadsKeepEachSendersOrderOneAtATime)
{
	constexpr int32 kSenders = 6, kEach = 300;
	auto* looper = new Recorder;
	looper->Run();
	std::vector<std::thread> senders;
	for (int32 s = 0; s < kSenders; s++) {
		senders.emplace_back([looper, s] {
			for (int32 i = 0; i < kEach; i++) {
				BMessage message = Work(s, i);
				ASSERT_EQ(looper->PostMessage(&message), B_OK);
			}
		});
	}
	for (auto& t : senders)
		t.join();
	WaitIdle();
	std::vector<Received> received = looper->received.Get();
	ASSERT_EQ(received.size(), size_t(kSenders * kEach));
	std::map<int32, int32> next;
	for (const Received& r : received) {
		EXPECT_EQ(r.sequence, next[r.sender]++) << "sender " << r.sender;
		EXPECT_EQ(r.thread, received[0].thread);
	}
	EXPECT_NE(received[0].thread, std::this_thread::get_id());
	EXPECT_EQ(looper->overlaps, 0);
	EXPECT_EQ(looper->unlocked, 0);
	QuitLooper(looper);
}

TEST(BLooper, PostCopiesTheMessageAndReturnsAtOnce)
{
	// The first dispatch holds on until the test opens the gate: every post
	// below returns while it is still under way, so none waited for it.
	class Gated : public Recorder {
	public:
		void MessageReceived(BMessage* message) override
		{
			std::unique_lock<std::mutex> lock(mutex);
			entered++;
			changed.notify_all();
			changed.wait(lock, [this] { return open; });
			lock.unlock();
			Recorder::MessageReceived(message);
		}
		void Open()
		{
			std::lock_guard<std::mutex> lock(mutex);
			open = true;
			changed.notify_all();
		}
		bool WaitEntered()
		{
			std::unique_lock<std::mutex> lock(mutex);
			return changed.wait_for(lock, std::chrono::microseconds(kittest::kWait),
				[this] { return entered > 0; });
		}
		std::mutex mutex;
		std::condition_variable changed;
		int entered = 0;
		bool open = false;
	};
	auto* looper = new Gated;
	looper->Run();
	BMessage message = Work(1, 0);
	ASSERT_EQ(looper->PostMessage(&message), B_OK);
	ASSERT_TRUE(looper->WaitEntered());
	for (int32 i = 1; i < 5; i++) {
		message.MakeEmpty();
		message.AddInt32("sender", 1);
		message.AddInt32("sequence", i);
		ASSERT_EQ(looper->PostMessage(&message), B_OK);
	}
	EXPECT_EQ(looper->handled, 0);   // nobody waited for a dispatch
	message.MakeEmpty();   // the queued copies are the looper's own
	looper->Open();
	WaitIdle();
	std::vector<Received> received = looper->received.Get();
	ASSERT_EQ(received.size(), 5u);
	for (int32 i = 0; i < 5; i++)
		EXPECT_EQ(received[i].sequence, i);
	EXPECT_EQ(looper->PostMessage(nullptr), B_BAD_VALUE);
	QuitLooper(looper);
}

// The lock a caller takes is the lock every dispatch holds: while the test
// thread holds it, no message is handled, and none is cut into.
TEST(BLooper, LockNeverOverlapsADispatch)
{
	// The poster keeps the looper busy without outrunning it: a backlog of at
	// most this many, so the drain at the end is short on any machine.
	constexpr int32 kMaxBacklog = 64;
	auto* looper = new Recorder;
	looper->pause = 200;
	looper->Run();
	std::atomic<bool> stop{false};
	std::thread poster([&] {
		for (int32 i = 0; !stop;) {
			if (i - looper->handled >= kMaxBacklog) {
				snooze(looper->pause);
				continue;
			}
			BMessage message = Work(0, i++);
			looper->PostMessage(&message);
		}
	});
	for (int round = 0; round < 200; round++) {
		ASSERT_TRUE(looper->LockLooper());
		EXPECT_TRUE(looper->IsLocked());
		EXPECT_EQ(looper->inside, 0);
		looper->lockedOutside = true;
		ASSERT_TRUE(looper->Lock());   // recursive for its owner
		size_t before = looper->received.Get().size();
		snooze(100);
		EXPECT_EQ(looper->received.Get().size(), before);
		looper->Unlock();
		looper->lockedOutside = false;
		looper->UnlockLooper();
		EXPECT_FALSE(looper->IsLocked());
		snooze(50);
	}
	stop = true;
	poster.join();
	WaitIdle();
	EXPECT_EQ(looper->overlaps, 0);
	EXPECT_GT(looper->received.Get().size(), 0u);
	QuitLooper(looper);
}

// Counts its dispatches as they begin, and notes the first one by the end of
// which another thread was waiting for its lock. Each takes a moment, so
// that a thread asking as soon as the count moves finds one under way.
class Counter : public BLooper {
public:
	Counter() : BLooper("counter") {}

	void MessageReceived(BMessage* message) override
	{
		int64 now = ++dispatched;
		snooze(20);
		if (sawWaiter == 0 && Port()->LockWaiting() > 0)
			sawWaiter = now;
	}

	std::atomic<int64> dispatched{0};
	std::atomic<int64> sawWaiter{0};
};

// The lock is handed over in the order it is asked for: a thread asking
// while the looper drains a long backlog gets it as soon as the dispatch
// under way ends, not after the loop has taken it back for more.
TEST(BLooper, ALockerWaitsForAtMostTheDispatchUnderWay)
{
	constexpr int64 kBacklog = 4000;
	constexpr int kRounds = 100;
	auto* looper = new Counter;
	looper->Run();
	int64 posted = 0;
	int contended = 0;
	for (int round = 0; round < kRounds; round++) {
		// Topped up under the lock, so the loop cannot start on it early.
		ASSERT_TRUE(looper->Lock());
		for (; posted - looper->dispatched < kBacklog; posted++)
			ASSERT_EQ(looper->PostMessage(kWork), B_OK);
		looper->sawWaiter = 0;
		int64 start = looper->dispatched;
		looper->Unlock();
		// Asked only once the loop is draining, so that it holds the lock
		// between dispatches and would take it straight back.
		bigtime_t deadline = system_time() + kittest::kWait;
		while (looper->dispatched == start)
			ASSERT_LT(system_time(), deadline) << "the looper did not start on its backlog";
		ASSERT_TRUE(looper->LockLooper());
		int64 got = looper->dispatched, saw = looper->sawWaiter;
		looper->UnlockLooper();
		// A round where the loop never saw us waiting proves nothing either
		// way (we asked between its dispatches, or after the backlog ran out).
		if (saw == 0 || got >= posted)
			continue;
		contended++;
		EXPECT_EQ(got - saw, 0) << "round " << round << ": the loop dispatched "
			<< got - saw << " more after it saw us waiting";
	}
	EXPECT_GE(contended, kRounds / 2) << "too few rounds asked while the looper drained its backlog";
	RecordProperty("contended", contended);
	QuitLooper(looper);
}

TEST(BLooper, MessagesPostedBeforeRunWaitForIt)
{
	auto* looper = new Recorder;
	for (int32 i = 0; i < 3; i++) {
		BMessage message = Work(0, i);
		ASSERT_EQ(looper->PostMessage(&message), B_OK);
	}
	WaitIdle();   // a looper that has not started is not busy
	EXPECT_TRUE(looper->received.Get().empty());
	looper->Run();
	WaitIdle();
	ASSERT_EQ(looper->received.Get().size(), 3u);
	EXPECT_EQ(looper->received.Get()[2].sequence, 2);
	QuitLooper(looper);
}

// Codes the loop does not handle itself reach MessageReceived; a refused
// quit request keeps the looper running.
TEST(BLooper, UnhandledCodesReachMessageReceived)
{
	class Stubborn : public Recorder {
	public:
		bool QuitRequested() override
		{
			asked++;
			return false;
		}
		std::atomic<int> asked{0};
	};
	auto* looper = new Stubborn;
	looper->Run();
	looper->PostMessage('ABCD');
	looper->PostMessage(B_QUIT_REQUESTED);
	looper->PostMessage(uint32(0));
	WaitIdle();
	EXPECT_EQ(looper->others.Get(), (std::vector<uint32>{'ABCD', 0}));
	EXPECT_EQ(looper->asked, 1);
	EXPECT_EQ(looper->PostMessage('MORE'), B_OK);
	QuitLooper(looper);
}

TEST(BLooper, PostToALooperThatHasQuitFailsCleanly)
{
	auto* looper = new Recorder;
	looper->Run();
	BMessenger messenger(looper);
	EXPECT_TRUE(messenger.IsValid());
	EXPECT_EQ(messenger.SendMessage('PING'), B_OK);
	WaitIdle();
	looper->PostMessage(B_QUIT_REQUESTED);   // quits on its own thread
	WaitIdle();
	for (bigtime_t until = system_time() + kittest::kWait;
			messenger.IsValid() && system_time() < until;)
		snooze(1000);
	EXPECT_FALSE(messenger.IsValid());
	EXPECT_EQ(messenger.SendMessage('LATE'), B_BAD_PORT_ID);
	BMessage late('LATE');
	EXPECT_EQ(messenger.SendMessage(&late), B_BAD_PORT_ID);
	EXPECT_EQ(BMessenger().SendMessage('NONE'), B_BAD_PORT_ID);
	EXPECT_FALSE(BMessenger().IsValid());
}

TEST(BLooper, QuitFromAnotherThreadEndsTheLoop)
{
	auto* looper = new Recorder;
	looper->Run();
	BMessenger messenger(looper);
	looper->PostMessage('ONE');
	WaitIdle();
	QuitLooper(looper);   // joins the thread and deletes the looper
	EXPECT_EQ(messenger.SendMessage('TWO'), B_BAD_PORT_ID);
	WaitIdle();
}

// A messenger aimed at a handler delivers to that handler in its looper;
// once the handler has gone, its messages are dropped.
TEST(BMessenger, TargetsAHandlerInsideItsLooper)
{
	class Target : public BHandler {
	public:
		Target() : BHandler("target") {}
		void MessageReceived(BMessage* message) override { heard.Add(message->what); }
		Shared<uint32> heard;
	};
	auto* looper = new Recorder;
	auto* handler = new Target;
	looper->AddHandler(handler);
	EXPECT_EQ(handler->Looper(), looper);
	looper->Run();
	status_t result = B_ERROR;
	BMessenger toHandler(handler, nullptr, &result);
	EXPECT_EQ(result, B_OK);
	EXPECT_EQ(toHandler.SendMessage('HAND'), B_OK);
	BMessage direct('DIRE');
	EXPECT_EQ(looper->PostMessage(&direct, handler), B_OK);
	WaitIdle();
	EXPECT_EQ(handler->heard.Get(), (std::vector<uint32>{'HAND', 'DIRE'}));
	EXPECT_TRUE(looper->others.Get().empty());

	kittest::Locked(looper, [&] {
		looper->RemoveHandler(handler);
		delete handler;
	});
	EXPECT_EQ(toHandler.SendMessage('GONE'), B_OK);   // the looper is still there...
	WaitIdle();
	EXPECT_TRUE(looper->others.Get().empty());         // ...but nobody hears it

	BHandler loose("loose");
	status_t looseResult = B_OK;
	BMessenger none(&loose, nullptr, &looseResult);
	EXPECT_NE(looseResult, B_OK);
	EXPECT_FALSE(none.IsValid());
	EXPECT_FALSE(loose.LockLooper());
	QuitLooper(looper);
}
