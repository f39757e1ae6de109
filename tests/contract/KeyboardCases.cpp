// The seam's keyboard, the same cases on every desktop that has one: a window
// that takes the keyboard hears each key as the kit's code, hears nothing once
// it gives it back, cannot take it from another client, hears that it lost it
// when hidden, and taking it moves no focus.
#include "Contract.h"

namespace contract {

using desktop::KeyEvent;
using desktop::WindowHandle;

namespace {

// The text stays as a new KeyEvent has it. Called with kText, it stands for a key no window is
// told of, and the first case leaves such an entry out of what it wants.
desktop::KeyEvent Named(KeyEvent::Key key, bool shift = false)
{
	KeyEvent event;
	event.key = key;
	event.shift = shift;
	return event;
}

// Sets no key, so the event keeps the one KeyEvent starts with. The text already has Shift
// applied: shifted "a" is Typed("A", true), not "a" with the flag.
desktop::KeyEvent Typed(const char* text, bool shift = false)
{
	KeyEvent event;
	event.text = text;
	event.shift = shift;
	return event;
}

// For failure messages: the key as its number, then the text in quotes, so that an empty text or a
// lone space can still be seen. Typed("A", true) ends in "+shift 'A'".
std::string Describe(const KeyEvent& e)
{
	return std::to_string(int(e.key)) + (e.shift ? "+shift" : "") + " '" + e.text + "'";
}

}  // namespace

TEST_P(ContractTest, KeysReachTheWindowHoldingTheKeyboardAsTheKitsCodes)
{
	CONTRACT_NEEDS(kKeys);
	struct Case {
		const char* keysym;
		bool shift;
		// What the sink should hear; kText with an empty text means nothing at all.
		KeyEvent heard;
	} cases[] = {
		{"Left", false, Named(KeyEvent::kLeft)},
		{"Right", false, Named(KeyEvent::kRight)},
		{"Up", false, Named(KeyEvent::kUp)},
		{"Down", false, Named(KeyEvent::kDown)},
		{"Return", false, Named(KeyEvent::kReturn)},
		{"KP_Enter", false, Named(KeyEvent::kReturn)},
		{"Escape", false, Named(KeyEvent::kEscape)},
		{"Tab", false, Named(KeyEvent::kTab)},
		{"Tab", true, Named(KeyEvent::kTab, true)},
		{"a", false, Typed("a")},
		{"a", true, Typed("A", true)},
		{"space", false, Typed(" ")},
		// Neither names nor types: not told, so the next case is heard next.
		{"F5", false, Named(KeyEvent::kText)},
		{"Left", true, Named(KeyEvent::kLeft, true)},
	};
	recording::Window& sink = NewSink();
	WindowHandle window = Open(BRect(100, 100, 299, 199), &sink);
	ASSERT_TRUE(driver->CatchUp());
	ASSERT_EQ(desk->TakeKeyboard(window), B_OK);
	// Built beside the presses, so that a silent key takes no place in it: of the 14 entries F5
	// alone is left out, and 13 events are wanted.
	std::vector<KeyEvent> want;
	for (const Case& c : cases) {
		ASSERT_TRUE(driver->PressKey(c.keysym, c.shift)) << c.keysym;
		if (c.heard.key != KeyEvent::kText || !c.heard.text.empty())
			want.push_back(c.heard);
	}
	ASSERT_TRUE(driver->CatchUp());
	// At least as many, not exactly: one event too many must end the wait too, and fail on the
	// count below instead of running into the timeout.
	EXPECT_TRUE(Wait([&] { return sink.Keys().size() >= want.size(); }));
	std::vector<KeyEvent> heard = sink.Keys();
	// Stops the case on a mismatch, since the loop reads both lists by the same index.
	ASSERT_EQ(heard.size(), want.size());
	for (size_t i = 0; i < want.size(); i++)
		EXPECT_EQ(heard[i], want[i]) << i << ": " << Describe(heard[i]) << ", wanted "
									 << Describe(want[i]);
	EXPECT_EQ(desk->TakeKeyboard(window), B_OK) << "taking it again while held";
	EXPECT_EQ(desk->ReleaseKeyboard(window), B_OK);
	// Giving the keyboard back oneself is not losing it, so the sink is told of no loss.
	EXPECT_EQ(sink.keyboardLost, 0);
}

TEST_P(ContractTest, AWindowThatGaveTheKeyboardBackHearsNoKey)
{
	CONTRACT_NEEDS(kKeys);
	recording::Window& sink = NewSink();
	// The sinks sit in a deque, so adding this one leaves the reference to the first valid.
	recording::Window& other = NewSink();
	WindowHandle window = Open(BRect(100, 100, 299, 199), &sink);
	WindowHandle never = Open(BRect(400, 100, 599, 199), &other);
	ASSERT_TRUE(driver->CatchUp());
	ASSERT_EQ(desk->TakeKeyboard(window), B_OK);
	ASSERT_EQ(desk->ReleaseKeyboard(window), B_OK);
	// Pressed while neither window holds the keyboard. It must reach no sink, neither now nor
	// after the keyboard is taken again.
	ASSERT_TRUE(driver->PressKey("Left"));
	// Released twice, or by a window that never held it: no harm.
	EXPECT_EQ(desk->ReleaseKeyboard(window), B_OK);
	EXPECT_EQ(desk->ReleaseKeyboard(never), B_OK);
	// The next key taken is the first heard: the one before went elsewhere.
	ASSERT_EQ(desk->TakeKeyboard(window), B_OK);
	ASSERT_TRUE(driver->PressKey("Right"));
	ASSERT_TRUE(Wait([&] { return !sink.Keys().empty(); }));
	// The wait ends at the first key heard. Catching up lets a stray second one arrive before the
	// list is read, so that the count of one means something.
	ASSERT_TRUE(driver->CatchUp());
	std::vector<KeyEvent> heard = sink.Keys();
	ASSERT_EQ(heard.size(), 1u);
	EXPECT_EQ(heard[0], Named(KeyEvent::kRight));
	EXPECT_TRUE(other.Keys().empty());
	EXPECT_EQ(desk->ReleaseKeyboard(window), B_OK);
	// Both counts are zero exactly when the sum is: every release here was asked for by the window
	// itself, or by one with nothing to lose.
	EXPECT_EQ(sink.keyboardLost + other.keyboardLost, 0);
}

TEST_P(ContractTest, TheKeyboardAnotherClientHoldsIsBusy)
{
	CONTRACT_NEEDS(kKeys);
	recording::Window& sink = NewSink();
	WindowHandle window = Open(BRect(100, 100, 299, 199), &sink);
	ASSERT_TRUE(driver->CatchUp());
	ASSERT_TRUE(driver->HoldKeyboardElsewhere(true));
	// The refusal is an answer of its own, B_BUSY, apart from the B_BAD_VALUE a hidden or unknown
	// window gets.
	EXPECT_EQ(desk->TakeKeyboard(window), B_BUSY);
	ASSERT_TRUE(driver->PressKey("Left"));
	ASSERT_TRUE(driver->HoldKeyboardElsewhere(false));
	// The refused attempt is not kept waiting: once the other client lets go, the window has to
	// ask again.
	ASSERT_EQ(desk->TakeKeyboard(window), B_OK);
	ASSERT_TRUE(driver->PressKey("Right"));
	ASSERT_TRUE(Wait([&] { return !sink.Keys().empty(); }));
	ASSERT_TRUE(driver->CatchUp());
	// Left was pressed under the other client's hold, so Right must be the only key in the list.
	ASSERT_EQ(sink.Keys().size(), 1u) << "a key pressed while another held it was heard";
	EXPECT_EQ(sink.Keys()[0], Named(KeyEvent::kRight));
	EXPECT_EQ(desk->ReleaseKeyboard(window), B_OK);
}

TEST_P(ContractTest, AHiddenWindowLosesTheKeyboardAndCannotTakeIt)
{
	CONTRACT_NEEDS(kKeys);
	recording::Window& sink = NewSink();
	WindowHandle window = Open(BRect(100, 100, 299, 199), &sink);
	// Never shown, so it is refused from the start; the other window is refused only after it is
	// hidden.
	WindowHandle hidden = Open(BRect(400, 100, 599, 199), &NewSink(),
		desktop::WindowLook::kBordered, false);
	ASSERT_TRUE(driver->CatchUp());
	EXPECT_EQ(desk->TakeKeyboard(hidden), B_BAD_VALUE);
	// A handle that no Open in this case returned.
	EXPECT_EQ(desk->TakeKeyboard(WindowHandle(0x7ffffff)), B_BAD_VALUE);

	ASSERT_EQ(desk->TakeKeyboard(window), B_OK);
	desk->HideWindow(window);
	// Waited for, because the loss may be told some time after HideWindow returns.
	EXPECT_TRUE(Wait([&] { return sink.keyboardLost == 1; }));
	EXPECT_EQ(desk->TakeKeyboard(window), B_BAD_VALUE);
	// Lost is told once, and giving back what was lost is no error.
	EXPECT_EQ(desk->ReleaseKeyboard(window), B_OK);
	// Gives a second notice of the loss time to arrive before the count is checked again.
	ASSERT_TRUE(driver->CatchUp());
	EXPECT_EQ(sink.keyboardLost, 1);
	desk->DestroyWindow(window);
	desk->DestroyWindow(hidden);
}

TEST_P(ContractTest, TakingTheKeyboardMovesNoFocus)
{
	CONTRACT_NEEDS(kKeys);
	CONTRACT_NEEDS(kActivation);
	std::unique_ptr<Client> alpha = driver->Start("alpha", {"one"});
	ASSERT_TRUE(alpha);
	// TeamOf gives -1 until the application is known, and the team is needed to bring it forward.
	ASSERT_TRUE(Wait([&] { return TeamOf("alpha") != -1; }));
	team_id team = TeamOf("alpha");
	desk->BringTeamToFront(team);
	// The application must be active before the keyboard is taken, or there would be no focus for
	// the taking to move.
	ASSERT_TRUE(Wait([&] { return roster.Count('A', team) > 0; }));
	recording::Window& sink = NewSink();
	WindowHandle window = Open(BRect(100, 100, 299, 199), &sink);
	ASSERT_TRUE(driver->CatchUp());
	// Counted only after our window is open and the desktop has caught up, so that an activation
	// caused by opening it is not blamed on the keyboard.
	int activations = roster.Count('A');

	ASSERT_EQ(desk->TakeKeyboard(window), B_OK);
	ASSERT_TRUE(driver->PressKey("Escape"));
	ASSERT_TRUE(Wait([&] { return sink.Keys().size() == 1; }));
	ASSERT_EQ(desk->ReleaseKeyboard(window), B_OK);
	ASSERT_TRUE(driver->CatchUp());
	EXPECT_EQ(roster.Count('A'), activations) << "the active application changed";
}

}  // namespace contract
