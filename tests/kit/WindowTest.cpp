// BWindow: hidden until the first Show, which starts its thread; geometry at
// once; the lock shared with its own dispatch; frames handed to the desktop.
#include "KitFixture.h"
#include "Messenger.h"

#include <atomic>

namespace {

using kittest::AppTest;
using kittest::Locked;
using kittest::QuitWindow;
using kittest::Shared;
using kittest::WaitIdle;

constexpr uint32 kWork = 'WORK';

// The window's thread records what it dispatches while the test thread reads it, so the logs are
// Shared and the counters and switches atomic. The one plain field, pause, is set before Show
// starts the thread.
class TestWindow : public BWindow {
public:
	TestWindow(BRect frame, const char* title, window_type type = B_TITLED_WINDOW,
		uint32 flags = 0)
		: BWindow(frame, title, type, flags)
	{
	}

	void MessageReceived(BMessage* message) override
	{
		// fetch_add returns the value before the increment, so anything but 0 means another
		// dispatch is still in here. A raised lockedOutside means the test thread holds the looper
		// lock. Either one counts as an overlap.
		if (inside.fetch_add(1) != 0 || lockedOutside)
			overlaps++;
		int32 sequence = -1;
		if (message->FindInt32("sequence", &sequence) == B_OK)
			handled.Add(sequence);
		else
			codes.Add(message->what);
		threads.Add(std::this_thread::get_id());
		// Sleeping with inside still raised stretches each dispatch, which gives an overlapping
		// call a real chance to be seen.
		if (pause > 0)
			snooze(pause);
		dispatched++;
		inside--;
	}

	bool QuitRequested() override { return allowQuit; }

	Shared<int32> handled;
	Shared<uint32> codes;
	Shared<std::thread::id> threads;
	std::atomic<int> inside{0};
	std::atomic<bool> lockedOutside{false};
	std::atomic<int> overlaps{0};
	std::atomic<int32> dispatched{0};
	std::atomic<bool> allowQuit{true};
	bigtime_t pause = 0;
};

// A failed ASSERT here returns from this helper only; the calling test records the failure and
// goes on.
void PostSequence(BLooper* looper, int32 sequence)
{
	BMessage message(kWork);
	message.AddInt32("sequence", sequence);
	ASSERT_EQ(looper->PostMessage(&message), B_OK);
}

using WindowTest = AppTest;

}  // namespace

TEST_F(WindowTest, HiddenUntilTheFirstShowAndMessagesWaitForIt)
{
	auto* window = new TestWindow(BRect(10, 10, 109, 59), "waiting");
	EXPECT_TRUE(window->IsHidden());
	EXPECT_FALSE(Native(window).shown);
	for (int32 i = 0; i < 3; i++)
		PostSequence(window, i);
	WaitIdle();
	EXPECT_TRUE(window->handled.Get().empty());
	EXPECT_EQ(Native(window).presents, 0);

	Locked(window, [&] { window->Show(); });
	WaitIdle();
	EXPECT_EQ(window->handled.Get(), (std::vector<int32>{0, 1, 2}));
	// Dispatch must run on the window's own thread, neither the test's nor the application's.
	for (std::thread::id id : window->threads.Get()) {
		EXPECT_NE(id, std::this_thread::get_id());
		EXPECT_NE(id, appThread.get_id());
	}
	Locked(window, [&] { EXPECT_FALSE(window->IsHidden()); });
	auto native = Native(window);
	EXPECT_TRUE(native.shown);
	EXPECT_GE(native.presents, 1);
	// The first frame reaches the desktop before the window is shown.
	auto history = virt->History(native.handle);
	// Must stop the test when it fails, since entries 1 and 2 are indexed next.
	ASSERT_GE(history.size(), 3u);
	EXPECT_EQ(history[1].kind, desktop::VirtualDesktop::Event::kPresented);
	EXPECT_EQ(history[2].kind, desktop::VirtualDesktop::Event::kShown);
}

// The application thread's direct calls under LockLooper never run while the
// window's own thread is dispatching, and the window never dispatches while
// they run.
TEST_F(WindowTest, DirectCallsUnderLockLooperNeverOverlapTheDispatch)
{
	auto* window = new TestWindow(BRect(0, 0, 99, 99), "locked");
	window->pause = 300;
	Locked(window, [&] { window->Show(); });
	std::atomic<bool> stop{false};
	// A backlog of at most a few messages: the looper stays busy, and the
	// drain at the end is short on any machine.
	constexpr int32 kMaxBacklog = 32;
	std::thread poster([&] {
		for (int32 i = 0; !stop;) {
			// i counts the posted messages, so the difference is what is still unfinished: with 40
			// posted and 8 dispatched it is 32 and the poster sleeps; at 9 dispatched it is 31 and
			// one more goes out.
			if (i - window->dispatched >= kMaxBacklog)
				snooze(window->pause);
			else
				PostSequence(window, i++);
		}
	});
	for (int round = 0; round < 150; round++) {
		ASSERT_TRUE(window->LockLooper());
		// A dispatch holds the lock for the whole of MessageReceived, so once the lock is ours
		// none may be halfway through.
		EXPECT_EQ(window->inside, 0);
		// Raised after locking and lowered before unlocking. Outside that span a dispatch is
		// legitimate and would be miscounted as an overlap.
		window->lockedOutside = true;
		window->MoveBy(1, 0);          // what HideDock and ShowPopup do
		// The width cycles through 99, 100 and 101, so from the second round on each call really
		// changes the size.
		window->ResizeTo(99 + round % 3, 99);
		snooze(100);
		window->lockedOutside = false;
		window->UnlockLooper();
	}
	stop = true;
	// Joined before the wait for idle, so that no message is posted after it and the log is
	// complete when read.
	poster.join();
	WaitIdle();
	EXPECT_EQ(window->overlaps, 0);
	EXPECT_GT(window->handled.Get().size(), 0u);
	std::vector<int32> handled = window->handled.Get();
	// Value i at index i rules out reordered, repeated and skipped messages in one check.
	for (size_t i = 0; i < handled.size(); i++)
		ASSERT_EQ(handled[i], int32(i));
}

TEST_F(WindowTest, GeometryTakesEffectAtOnce)
{
	auto* window = new TestWindow(BRect(100, 200, 199, 249), "geometry");
	Locked(window, [&] {
		EXPECT_EQ(window->Frame(), BRect(100, 200, 199, 249));
		EXPECT_EQ(window->Bounds(), BRect(0, 0, 99, 49));
		window->MoveTo(10, 20);
		EXPECT_EQ(window->Frame(), BRect(10, 20, 109, 69));
		// A move keeps the size: left 10 and right 109 both gain 0.5, top 20 and bottom 69 both
		// lose 20.
		window->MoveBy(0.5f, -20);
		EXPECT_EQ(window->Frame(), BRect(10.5f, 0, 109.5f, 49));
		// The arguments are right minus left and bottom minus top, not pixel counts: 10.5 + 19.25
		// = 29.75. These fractions are exact in binary, so plain equality holds.
		window->ResizeTo(19.25f, 9);
		EXPECT_EQ(window->Frame(), BRect(10.5f, 0, 29.75f, 9));
		EXPECT_EQ(window->Bounds(), BRect(0, 0, 19.25f, 9));
		window->ResizeBy(1, 1);
		EXPECT_EQ(window->Bounds(), BRect(0, 0, 20.25f, 10));
		EXPECT_EQ(Native(window).frame, window->Frame());   // the desktop knows at once
	});
	QuitWindow(window);
}

TEST_F(WindowTest, FeelAndFlagsReachTheDesktopAndSetFlagsReplacesThem)
{
	auto* window = new TestWindow(BRect(0, 0, 9, 9), "feel", B_BORDERED_WINDOW,
		B_NOT_MOVABLE | B_NOT_CLOSABLE);
	Locked(window, [&] {
		EXPECT_EQ(window->Type(), B_BORDERED_WINDOW);
		window->SetFeel(B_FLOATING_ALL_WINDOW_FEEL);
		window->SetFlags(B_NO_WORKSPACE_ACTIVATION | B_AVOID_FOCUS);
		EXPECT_EQ(window->Feel(), B_FLOATING_ALL_WINDOW_FEEL);
		// Exact equality, so a constructor flag that survived SetFlags would fail here.
		EXPECT_EQ(window->Flags(), uint32(B_NO_WORKSPACE_ACTIVATION | B_AVOID_FOCUS));
	});
	auto native = Native(window);
	EXPECT_EQ(native.look, desktop::WindowLook::kBordered);
	EXPECT_EQ(native.feel, desktop::WindowFeel::kFloatingAll);
	EXPECT_EQ(native.flags,
		(desktop::WindowFlags{.noWorkspaceActivation = true, .avoidFocus = true}));
	QuitWindow(window);
}

// The dock creates its window with an inverted frame: it is created without
// complaint, shown one pixel big, and takes its size when resized.
TEST_F(WindowTest, InvertedOrEmptyFrameShowsAtLeastOnePixel)
{
	// Width is 511.5 - 512 = -0.5 and height 700 - 768 = -68, so both sides have to be raised to
	// one pixel.
	auto* window = new TestWindow(BRect(512, 768, 511.5f, 700), "inverted");
	Locked(window, [&] { window->Show(); });
	WaitIdle();
	auto native = Native(window);
	EXPECT_TRUE(native.shown);
	EXPECT_EQ(native.last.width, 1);
	EXPECT_EQ(native.last.height, 1);
	Locked(window, [&] {
		window->MoveTo(400, 700);
		window->ResizeTo(99.5f, 59);
	});
	WaitIdle();
	native = Native(window);
	// Edges are inclusive, so a height of 59 covers 60 rows. The width of 99.5 gives 100 columns,
	// while the frame keeps the half: 400 + 99.5 = 499.5.
	EXPECT_EQ(native.last.width, 100);
	EXPECT_EQ(native.last.height, 60);
	EXPECT_EQ(native.frame, BRect(400, 700, 499.5f, 759));
}

TEST_F(WindowTest, HideAndShowAgain)
{
	auto* window = new TestWindow(BRect(0, 0, 9, 9), "toggle");
	// Both calls happen under one lock: the thread is started, yet the window ends up hidden.
	Locked(window, [&] {
		window->Show();
		window->Hide();
		EXPECT_TRUE(window->IsHidden());
	});
	EXPECT_FALSE(Native(window).shown);
	PostSequence(window, 0);   // a hidden window's thread goes on running
	WaitIdle();
	EXPECT_EQ(window->handled.Get(), (std::vector<int32>{0}));
	Locked(window, [&] { window->Show(); });
	EXPECT_TRUE(Native(window).shown);
}

TEST_F(WindowTest, UpdateIfNeededDrawsBeforeItReturns)
{
	auto* window = new TestWindow(BRect(0, 0, 19, 19), "update");
	auto* view = new BView(BRect(0, 0, 19, 19), "fill", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
	Locked(window, [&] {
		window->AddChild(view);
		view->SetViewColor(255, 0, 0);
		window->Show();
	});
	// Lets the red first frame finish, so it cannot be mistaken for the repaint counted below.
	WaitIdle();
	Locked(window, [&] {
		view->SetViewColor(0, 0, 255);
		// Read after the colour change and under the same lock that keeps the window's dispatch
		// out, so the increase has to come from UpdateIfNeeded.
		int32 before = Native(window).presents;
		window->UpdateIfNeeded();
		auto native = Native(window);
		EXPECT_GT(native.presents, before);
		// Opaque blue, with blue in the lowest byte; a stale red frame would not match.
		EXPECT_EQ(native.last.Pixel(10, 10), 0xff0000ffu);
	});
}

TEST_F(WindowTest, CloseButtonAsksTheWindow)
{
	auto* stays = new TestWindow(BRect(0, 0, 9, 9), "stays");
	stays->allowQuit = false;
	Locked(stays, [&] { stays->Show(); });
	virt->Close(Native(stays).handle);
	WaitIdle();
	EXPECT_TRUE(Native(stays).shown);

	auto* goes = new TestWindow(BRect(0, 0, 9, 9), "goes");
	Locked(goes, [&] { goes->Show(); });
	// Made while the window is alive. After the close the window may be deleted, so the checks
	// below use its title and this messenger, not the pointer.
	BMessenger messenger(goes);
	virt->Close(Native(goes).handle);
	WaitIdle();
	// Polls every millisecond until the window is gone or kWait has passed; the expectation after
	// the loop tells which.
	for (bigtime_t until = system_time() + kittest::kWait;
			virt->FindWindow("goes", nullptr) && system_time() < until;)
		snooze(1000);
	EXPECT_FALSE(virt->FindWindow("goes", nullptr));
	EXPECT_EQ(messenger.SendMessage(kWork), B_BAD_PORT_ID);
	// Lets the window agree when it is next asked to quit.
	stays->allowQuit = true;
}

// B_QUIT_REQUESTED to the application asks each window; one that refuses
// keeps the application running.
TEST_F(WindowTest, ApplicationQuitAsksEveryWindow)
{
	auto* window = new TestWindow(BRect(0, 0, 9, 9), "refuses");
	window->allowQuit = false;
	Locked(window, [&] { window->Show(); });
	// Posting returns before the application has asked its windows, hence the wait before
	// checking.
	app->PostMessage(B_QUIT_REQUESTED);
	WaitIdle();
	EXPECT_TRUE(app->IsRunning());
	EXPECT_TRUE(virt->FindWindow("refuses", nullptr));
	window->allowQuit = true;   // the fixture's quit then succeeds
}

TEST_F(WindowTest, PostToAWindowThatHasQuitFailsCleanly)
{
	auto* window = new TestWindow(BRect(0, 0, 9, 9), "quits");
	Locked(window, [&] { window->Show(); });
	BMessenger messenger(window);
	QuitWindow(window);   // from another thread: joined and deleted
	EXPECT_EQ(messenger.SendMessage(kWork), B_BAD_PORT_ID);
	EXPECT_FALSE(messenger.IsValid());
	EXPECT_FALSE(virt->FindWindow("quits", nullptr));
}
