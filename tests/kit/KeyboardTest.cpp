// The kit's keyboard: a window takes the desktop's keyboard and gives it
// back, the keys reach its focus view as the platform's bytes, the focus is
// one attached view, and a keyboard lost is told once as a deactivation.
#include "KitFixture.h"

#include "AppDefs.h"
#include "InterfaceDefs.h"

#include <atomic>
#include <string>

namespace {

using desktop::KeyEvent;
using kittest::AppTest;
using kittest::Locked;
using kittest::Shared;
using kittest::WaitIdle;

class KeyView : public BView {
public:
	explicit KeyView(BRect frame) : BView(frame, "keys", B_FOLLOW_LEFT, B_WILL_DRAW) {}
	void KeyDown(const char* bytes, int32 numBytes) override
	{
		heard.Add(std::string(bytes, size_t(numBytes)));
	}
	Shared<std::string> heard;
};

class KeyWindow : public BWindow {
public:
	KeyWindow() : BWindow(BRect(10, 10, 209, 59), "keys", B_BORDERED_WINDOW, B_AVOID_FOCUS)
	{
		first = new KeyView(BRect(0, 0, 99, 49));
		second = new KeyView(BRect(100, 0, 199, 49));
		AddChild(first);
		AddChild(second);
	}
	void WindowActivated(bool active) override { activations.Add(active); }

	KeyView* first;
	KeyView* second;
	Shared<bool> activations;
};

KeyEvent Key(KeyEvent::Key key)
{
	KeyEvent event;
	event.key = key;
	return event;
}

class KeyboardTest : public AppTest {
protected:
	void SetUp() override
	{
		AppTest::SetUp();
		window = new KeyWindow();
	}
	void TearDown() override
	{
		kittest::QuitWindow(window);
		AppTest::TearDown();
	}
	desktop::WindowHandle Handle() { return Native(window).handle; }
	bool Holds()
	{
		bool holds = false;
		Locked(window, [&] { holds = window->HoldsKeyboard(); });
		return holds;
	}

	KeyWindow* window = nullptr;
};

}  // namespace

TEST_F(KeyboardTest, KeysReachTheFocusViewAsThePlatformsBytes)
{
	struct Case {
		KeyEvent key;
		std::string bytes;
	} cases[] = {
		{Key(KeyEvent::kLeft), "\x1c"},
		{Key(KeyEvent::kRight), "\x1d"},
		{Key(KeyEvent::kUp), "\x1e"},
		{Key(KeyEvent::kDown), "\x1f"},
		{Key(KeyEvent::kReturn), "\n"},
		{Key(KeyEvent::kEscape), "\x1b"},
		{Key(KeyEvent::kTab), "\t"},
		{{KeyEvent::kText, "a", false}, "a"},
		{{KeyEvent::kText, "\xc3\xa9", false}, "\xc3\xa9"},   // two bytes, one character
		// What follows a NUL is no key; an empty text is none at all.
		{{KeyEvent::kText, std::string("b\0c", 3), false}, "b"},
	};
	Locked(window, [&] {
		window->Show();
		window->first->MakeFocus();
		EXPECT_EQ(window->TakeKeyboard(), B_OK);
		EXPECT_TRUE(window->HoldsKeyboard());
	});
	EXPECT_EQ(virt->KeyboardHolder(), Handle());
	std::vector<std::string> want;
	for (const Case& c : cases) {
		virt->PressKey(c.key);
		want.push_back(c.bytes);
	}
	virt->PressKey(KeyEvent{KeyEvent::kText, "", false});
	WaitIdle();
	EXPECT_EQ(window->first->heard.Get(), want);
	EXPECT_TRUE(window->second->heard.Get().empty());
	EXPECT_TRUE(window->activations.Get().empty());
}

TEST_F(KeyboardTest, TheFocusIsOneAttachedView)
{
	KeyView* loose = new KeyView(BRect(0, 0, 9, 9));
	Locked(window, [&] {
		window->Show();
		EXPECT_EQ(window->CurrentFocus(), nullptr);
		loose->MakeFocus();   // not in a window: cannot be the focus
		EXPECT_FALSE(loose->IsFocus());
		window->first->MakeFocus();
		window->second->MakeFocus();
		EXPECT_FALSE(window->first->IsFocus());
		EXPECT_TRUE(window->second->IsFocus());
		EXPECT_EQ(window->CurrentFocus(), window->second);
		window->first->MakeFocus(false);   // not the focus: no change
		EXPECT_EQ(window->CurrentFocus(), window->second);
		ASSERT_EQ(window->TakeKeyboard(), B_OK);
	});
	virt->PressKey(KeyEvent::kDown);
	WaitIdle();
	EXPECT_EQ(window->second->heard.Get(), std::vector<std::string>{"\x1f"});

	// Removed, the focus is gone with it, and keys reach no view.
	Locked(window, [&] {
		window->RemoveChild(window->second);
		EXPECT_EQ(window->CurrentFocus(), nullptr);
		EXPECT_FALSE(window->second->IsFocus());
	});
	virt->PressKey(KeyEvent::kUp);
	WaitIdle();
	EXPECT_EQ(window->second->heard.Get().size(), 1u);
	EXPECT_TRUE(window->first->heard.Get().empty());
	Locked(window, [&] {
		window->first->MakeFocus();
		window->first->MakeFocus(false);
		EXPECT_EQ(window->CurrentFocus(), nullptr);
	});
	delete window->second;
	delete loose;
}

TEST_F(KeyboardTest, GivenBackTheKeysGoToTheFocusedApplication)
{
	Locked(window, [&] {
		EXPECT_EQ(window->TakeKeyboard(), B_BAD_VALUE) << "hidden";
		window->Show();
		window->first->MakeFocus();
		ASSERT_EQ(window->TakeKeyboard(), B_OK);
		window->ReleaseKeyboard();
		EXPECT_FALSE(window->HoldsKeyboard());
		window->ReleaseKeyboard();   // twice: no harm
	});
	virt->PressKey(KeyEvent::kLeft);
	WaitIdle();
	EXPECT_EQ(virt->KeyboardHolder(), desktop::WindowHandle(0));
	EXPECT_TRUE(window->first->heard.Get().empty());
	ASSERT_EQ(virt->FocusKeys().size(), 1u);
	EXPECT_EQ(virt->FocusKeys()[0].key, KeyEvent::kLeft);
	EXPECT_TRUE(window->activations.Get().empty()) << "giving back is no loss";
}

TEST_F(KeyboardTest, AKeyboardLostIsToldOnceAsADeactivation)
{
	Locked(window, [&] {
		window->Show();
		window->first->MakeFocus();
	});
	virt->GrabKeyboardElsewhere(true);
	Locked(window, [&] { EXPECT_EQ(window->TakeKeyboard(), B_BUSY); });
	EXPECT_FALSE(Holds());
	virt->GrabKeyboardElsewhere(false);

	Locked(window, [&] { ASSERT_EQ(window->TakeKeyboard(), B_OK); });
	virt->GrabKeyboardElsewhere(true);
	virt->PressKey(KeyEvent::kLeft);
	WaitIdle();
	EXPECT_EQ(window->activations.Get(), std::vector<bool>{false});
	EXPECT_FALSE(Holds());
	EXPECT_TRUE(window->first->heard.Get().empty());
	virt->GrabKeyboardElsewhere(false);

	// A loss still queued when the window gave the keyboard back and took it
	// again ends nothing: it was of the turn before.
	Locked(window, [&] {
		ASSERT_EQ(window->TakeKeyboard(), B_OK);
		virt->GrabKeyboardElsewhere(true);   // told while the window is locked: queued
		virt->GrabKeyboardElsewhere(false);
		window->ReleaseKeyboard();
		ASSERT_EQ(window->TakeKeyboard(), B_OK);
	});
	virt->PressKey(KeyEvent::kRight);
	WaitIdle();
	EXPECT_EQ(window->activations.Get(), std::vector<bool>{false});
	EXPECT_TRUE(Holds());
	EXPECT_EQ(window->first->heard.Get(), std::vector<std::string>{"\x1d"});

	// Hidden while holding it: lost, told once.
	Locked(window, [&] { window->Hide(); });
	WaitIdle();
	EXPECT_EQ(window->activations.Get(), (std::vector<bool>{false, false}));
	EXPECT_FALSE(Holds());
}
