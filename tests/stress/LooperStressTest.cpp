// Loopers under load from many threads: posting order per sender, locked
// calls from the application thread never overlapping a window's dispatch,
// pointer input arriving while a window moves. Meant for the TSan build;
// any report or deadlock (a time-out) fails it.
#include "Application.h"
#include "Deadline.h"
#include "LooperIdle.h"
#include "Message.h"
#include "View.h"
#include "VirtualDesktop.h"
#include "Window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace {

constexpr bigtime_t kWait = deadline::Scaled<bigtime_t>(20000000);
const uint32 kNumbered = 'NUMB';
const uint32 kBounce = 'BNCE';
const uint32 kSlide = 'SLID';

class StressTest : public testing::Test {
protected:
	void SetUp() override
	{
		desk = new desktop::VirtualDesktop();
		desktop::Install(std::unique_ptr<desktop::Desktop>(desk));
		app = new BApplication("application/x-vnd.corvane-stress");
		loop = std::thread([this] { app->Run(); });
		ASSERT_TRUE(kit::WaitForRunning(kWait));
	}

	void TearDown() override
	{
		app->PostMessage(B_QUIT_REQUESTED);
		loop.join();
		delete app;
		desktop::Uninstall();
	}

	desktop::VirtualDesktop* desk = nullptr;
	BApplication* app = nullptr;
	std::thread loop;
};

// Counts numbered messages and checks each sender's order.
class OrderWindow : public BWindow {
public:
	OrderWindow() : BWindow(BRect(0, 0, 49, 49), "order", B_BORDERED_WINDOW, 0) {}

	void MessageReceived(BMessage* message) override
	{
		int32 sender, number;
		if (message->what != kNumbered || message->FindInt32("sender", &sender) != B_OK
			|| message->FindInt32("number", &number) != B_OK)
			return;
		if (number != next[sender])
			outOfOrder++;
		next[sender] = number + 1;
		received++;
	}

	std::map<int32, int32> next;
	int32 received = 0;
	int32 outOfOrder = 0;
};

TEST_F(StressTest, ManySendersKeepTheirOwnOrder)
{
	const int32 kSenders = 8;
	const int32 kEach = 2000;
	OrderWindow* window = new OrderWindow();
	window->Lock();
	window->Show();
	window->Unlock();
	std::vector<std::thread> senders;
	for (int32 s = 0; s < kSenders; s++) {
		senders.emplace_back([window, s] {
			for (int32 n = 0; n < kEach; n++) {
				BMessage message(kNumbered);
				message.AddInt32("sender", s);
				message.AddInt32("number", n);
				window->PostMessage(&message);
			}
		});
	}
	for (std::thread& sender : senders)
		sender.join();
	ASSERT_TRUE(kit::WaitForIdle(kWait));
	window->Lock();
	EXPECT_EQ(kSenders * kEach, window->received);
	EXPECT_EQ(0, window->outOfOrder);
	window->Unlock();
}

// A handler that "animates": moves its view step by step, holding the lock
// as the dock's animation does, and notes whether anyone else got in.
class AnimatingWindow : public BWindow {
public:
	AnimatingWindow() : BWindow(BRect(100, 100, 199, 149), "animating", B_BORDERED_WINDOW, 0)
	{
		view = new BView(BRect(0, 0, 9, 9), "moving", B_FOLLOW_LEFT, B_WILL_DRAW);
		AddChild(view);
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == kBounce) {
			int32 left;
			if (message->FindInt32("left", &left) == B_OK && left > 0) {
				BMessage back(kBounce);
				back.AddInt32("left", left - 1);
				partner->PostMessage(&back);
			}
			return;
		}
		if (message->what != kSlide)
			return;
		inside.store(true);
		for (int i = 0; i < 4; i++) {
			view->MoveBy(1, 0);
			Invalidate();
			UpdateIfNeeded();
			snooze(500);
		}
		inside.store(false);
		slides++;
	}

	void Invalidate() { view->Invalidate(); }

	BView* view;
	BWindow* partner = nullptr;
	std::atomic<bool> inside{false};
	int32 slides = 0;
};

TEST_F(StressTest, LockedCallsNeverOverlapADispatch)
{
	AnimatingWindow* a = new AnimatingWindow();
	AnimatingWindow* b = new AnimatingWindow();
	a->partner = b;
	b->partner = a;
	for (BWindow* w : {(BWindow*)a, (BWindow*)b}) {
		w->Lock();
		w->Show();
		w->Unlock();
	}
	BMessage bounce(kBounce);
	bounce.AddInt32("left", 2000);
	a->PostMessage(&bounce);
	int32 overlaps = 0;
	for (int i = 0; i < 200; i++) {
		a->PostMessage(kSlide);
		// As the application thread does: lock, touch the window, unlock.
		a->LockLooper();
		if (a->inside.load())
			overlaps++;
		a->view->ResizeTo(9 + i % 3, 9);
		a->UnlockLooper();
	}
	ASSERT_TRUE(kit::WaitForIdle(kWait));
	EXPECT_EQ(0, overlaps);
	a->Lock();
	EXPECT_EQ(200, a->slides);
	a->Unlock();
}

// Records every transit a view is given.
class TransitView : public BView {
public:
	TransitView(BRect frame) : BView(frame, "transits", B_FOLLOW_LEFT, B_WILL_DRAW) {}

	void MouseMoved(BPoint where, uint32 transit, const BMessage* message) override
	{
		bool valid = inside ? (transit == B_INSIDE_VIEW || transit == B_EXITED_VIEW)
			: transit == B_ENTERED_VIEW;
		if (!valid)
			invalid++;
		inside = transit == B_ENTERED_VIEW || transit == B_INSIDE_VIEW;
		calls++;
	}

	bool inside = false;
	int32 invalid = 0;
	int32 calls = 0;
};

class SlidingWindow : public BWindow {
public:
	SlidingWindow() : BWindow(BRect(200, 600, 299, 649), "sliding", B_BORDERED_WINDOW, 0)
	{
		view = new TransitView(BRect(10, 10, 89, 39));
		AddChild(view);
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what != kSlide)
			return;
		int32 direction = (slides++ % 2 == 0) ? -5 : 5;
		for (int i = 0; i < 12; i++) {
			MoveBy(0, direction);
			UpdateIfNeeded();
			snooze(200);
		}
	}

	TransitView* view;
	int32 slides = 0;
};

TEST_F(StressTest, PointerEventsDuringSlidesKeepTransitsConsistent)
{
	SlidingWindow* window = new SlidingWindow();
	window->Lock();
	window->Show();
	window->Unlock();
	std::atomic<bool> stop{false};
	std::thread slider([&] {
		for (int i = 0; i < 40 && !stop; i++)
			window->PostMessage(kSlide);
	});
	for (int i = 0; i < 4000; i++)
		desk->MovePointer(190 + (i % 130), 580 + (i * 7) % 120);
	stop = true;
	slider.join();
	ASSERT_TRUE(kit::WaitForIdle(kWait));
	window->Lock();
	EXPECT_EQ(0, window->view->invalid);
	EXPECT_GT(window->view->calls, 0);
	window->Unlock();
}

// A looper quit with messages still queued once stayed "busy" for good, so the
// idle wait never returned.
TEST_F(StressTest, QuitWhileSendersPostFailsCleanlyAndLeavesNothingBusy)
{
	OrderWindow* window = new OrderWindow();
	window->Lock();
	window->Show();
	window->Unlock();
	BMessenger messenger(window);
	std::atomic<int32> refused{0};
	std::vector<std::thread> senders;
	for (int s = 0; s < 4; s++) {
		senders.emplace_back([&] {
			for (int n = 0; n < 5000; n++) {
				if (messenger.SendMessage(kNumbered) == B_BAD_PORT_ID)
					refused++;
			}
		});
	}
	window->Lock();
	window->Quit();
	for (std::thread& sender : senders)
		sender.join();
	EXPECT_TRUE(kit::WaitForIdle(kWait));
	EXPECT_FALSE(messenger.IsValid());
	EXPECT_EQ(B_BAD_PORT_ID, messenger.SendMessage(kNumbered));
}

}  // namespace

namespace {

// Asks the application to quit from its own QuitRequested, as the dock
// window does.
class SelfQuittingWindow : public BWindow {
public:
	SelfQuittingWindow() : BWindow(BRect(0, 0, 50, 50), "self-quitting", B_BORDERED_WINDOW, 0) {}

	bool QuitRequested() override
	{
		be_app->PostMessage(B_QUIT_REQUESTED);
		return true;
	}
};

// Closing such a window once let the application quit it a second time while
// its own thread deleted it (a use after free under ASan, about one run in six).
TEST(QuitRace, AWindowQuittingItselfAsTheApplicationQuitsGoesOnce)
{
	for (int round = 0; round < 40; round++) {
		auto owned = std::make_unique<desktop::VirtualDesktop>();
		desktop::VirtualDesktop* desk = owned.get();
		desktop::Install(std::move(owned));
		std::thread app([] {
			new BApplication("application/x-vnd.corvane-quit-race");
			BWindow* window = new SelfQuittingWindow();
			window->Lock();
			window->Show();
			window->Unlock();
			be_app->Run();
			delete be_app;
		});
		ASSERT_TRUE(kit::WaitForRunning(kWait));
		ASSERT_TRUE(kit::WaitForIdle(kWait));
		desktop::VirtualDesktop::NativeWindow native;
		ASSERT_TRUE(desk->FindWindow("self-quitting", &native));
		desk->Close(native.handle);
		app.join();
		EXPECT_EQ(0, desk->Leaks()) << "round " << round;
		EXPECT_TRUE(desk->Faults().empty()) << "round " << round;
		desktop::Uninstall();
	}
}

}  // namespace
