// Keyboard mode: corvane-dock-ctl focus's message, then keys along the row,
// into the popup and out, choices taking the same way as clicks, the ring on
// the focused icon, and every way out giving the keyboard back.
#include "DockFixture.h"

#include "DockItem.h"
#include "PopupItem.h"

#include <View.h>

namespace {

using desktop::KeyEvent;

constexpr team_id kA = 10, kB = 20, kC = 30;
// The fixture's 1024 x 768 screen: icon k covers screen columns 453.5 + 39k
// to 492.5 + 39k and rows 712 to 751; in the bar's frame, columns 5 + 39k on.
constexpr float kRowLeft = 453.5;
constexpr float kIconTop = 712;

enum Key { kLeft, kRight, kUp, kDown, kReturn, kEscape };

// One key sequence from the start of keyboard mode, and where it leaves
// the focus, the popup, the keyboard and the desktop.
struct Sequence {
	const char* what;
	std::vector<Key> keys;
	team_id focused;           // -1: none (keyboard mode over)
	const char* row;           // the popup's focused row; "" when the popup is closed
	bool held;
	VirtualDesktop::Action::Kind action;
	int32 actionId;            // 0: nothing brought to the front
};

class Keyboard : public DockTest {
protected:
	void SetUp() override
	{
		DockTest::SetUp();
		vd->AddApp(MakeApp(kA, "Alpha", kRed));
		vd->AddApp(MakeApp(kB, "Beta", kBlue));
		vd->AddApp(MakeApp(kC, "Gamma", kGreen));
		vd->SetWindows(kA, {{11, WindowKind::kNormal, 0, false, "Mail"},
			{12, WindowKind::kNormal, 0, false, "Inbox"}});
		vd->SetWindows(kB, {{21, WindowKind::kNormal, 0, false, "Notes"}});
		// Gamma lists no window: its icon has no popup.
		StartDock();
	}

	void Focus() { PostToApp(BMessage(FOCUS_DOCK)); }

	void Press(Key key)
	{
		static const KeyEvent::Key kKeys[] = {KeyEvent::kLeft, KeyEvent::kRight, KeyEvent::kUp,
			KeyEvent::kDown, KeyEvent::kReturn, KeyEvent::kEscape};
		vd->PressKey(kKeys[key]);
		Idle();
	}

	bool HoldsKeyboard()
	{
		return vd->KeyboardHolder() != 0 && vd->KeyboardHolder() == DockWindowState().handle;
	}

	// The team of the focused icon; -1 for none.
	team_id FocusedTeam()
	{
		BWindow* dock = DockAppTestAccess::Dock();
		team_id team = -1;
		if (dock->LockLooper()) {
			DockItem* item = dynamic_cast<DockItem*>(dock->CurrentFocus());
			if (item != NULL)
				team = item->GetTeamId();
			dock->UnlockLooper();
		}
		return team;
	}

	// The name of the popup's focused row; empty for none.
	std::string FocusedRow()
	{
		BWindow* popup = DockAppTestAccess::Popup();
		std::string name;
		if (popup->LockLooper()) {
			PopupItem* row = dynamic_cast<PopupItem*>(popup->CurrentFocus());
			if (row != NULL && !popup->IsHidden())
				name = row->AccessibleName();
			popup->UnlockLooper();
		}
		return name;
	}

	// Whether icon k wears the ring: dark two pixels inside its cell, on
	// every side, with the bar's grey between the ring and the icon.
	bool Ringed(int k)
	{
		VirtualDesktop::Frame frame = DockPixels();
		int left = 5 + 39 * k, top = 5;
		bool dark = IsDark(frame.Pixel(left + 1, top + 20))
			&& IsDark(frame.Pixel(left + 2, top + 20))
			&& IsDark(frame.Pixel(left + 20, top + 1))
			&& IsDark(frame.Pixel(left + 38, top + 20))
			&& IsDark(frame.Pixel(left + 20, top + 38));
		return dark && !IsDark(frame.Pixel(left + 3, top + 20));
	}

	void Check(const Sequence& sequence);
};

}  // namespace

void Keyboard::Check(const Sequence& c)
{
	PostToApp(BMessage(SHOW_DOCK));
	vd->ClearRecords();
	Focus();
	for (Key key : c.keys)
		Press(key);
	EXPECT_EQ(FocusedTeam(), c.focused);
	EXPECT_EQ(FocusedRow(), c.row);
	EXPECT_EQ(PopupWindowState().shown, c.row[0] != '\0');
	EXPECT_EQ(HoldsKeyboard(), c.held);
	std::vector<VirtualDesktop::Action> actions = vd->Actions();
	if (c.actionId == 0) {
		EXPECT_TRUE(actions.empty());
		// Nothing chosen: the bar stays.
		EXPECT_TRUE(DockWindowState().shown);
	} else {
		ASSERT_EQ(actions.size(), 1u);
		EXPECT_EQ(actions[0].kind, c.action);
		EXPECT_EQ(actions[0].id, c.actionId);
		// As after a click: the popup closed and the bar slid away.
		EXPECT_FALSE(DockWindowState().shown);
	}
	// Whatever the way out, the next key is the focused application's.
	PostToDock(BMessage(END_KEYBOARD_MODE));
	EXPECT_FALSE(HoldsKeyboard());
	EXPECT_EQ(FocusedTeam(), -1);
	size_t before = vd->FocusKeys().size();
	Press(kLeft);
	EXPECT_EQ(vd->FocusKeys().size(), before + 1);
}

TEST_F(Keyboard, KeySequencesMoveTheFocusOpenThePopupAndChoose)
{
	const Sequence sequences[] = {
		{"starts on the first icon", {}, kA, "", true, {}, 0},
		{"right moves along", {kRight}, kB, "", true, {}, 0},
		{"right stops at the end", {kRight, kRight, kRight, kRight}, kC, "", true, {}, 0},
		{"left stops at the start", {kRight, kLeft, kLeft}, kA, "", true, {}, 0},
		{"down on the row does nothing", {kDown}, kA, "", true, {}, 0},
		{"up opens the popup on the row nearest the icon", {kUp}, kA, "Inbox", true, {}, 0},
		{"up and down stop at the popup's ends", {kUp, kUp, kUp}, kA, "Mail", true, {}, 0},
		{"down comes back", {kUp, kUp, kDown, kDown}, kA, "Inbox", true, {}, 0},
		{"escape goes back to the row", {kUp, kEscape}, kA, "", true, {}, 0},
		{"left goes back to the row", {kUp, kLeft, kRight}, kB, "", true, {}, 0},
		{"an icon without windows opens nothing", {kRight, kRight, kUp, kLeft}, kB, "", true,
			{}, 0},
		{"return on a row brings its window", {kUp, kUp, kReturn}, -1, "", false,
			VirtualDesktop::Action::kBringWindow, 11},
		{"return on an icon brings its team", {kRight, kReturn}, -1, "", false,
			VirtualDesktop::Action::kBringTeam, kB},
		{"escape on the row ends it", {kRight, kEscape}, -1, "", false, {}, 0},
	};
	for (const Sequence& sequence : sequences) {
		SCOPED_TRACE(sequence.what);
		Check(sequence);
	}
}

TEST_F(Keyboard, TheRingFollowsTheFocusInsideTheIconsCell)
{
	EXPECT_FALSE(Ringed(0));
	Focus();
	EXPECT_TRUE(Ringed(0));
	EXPECT_FALSE(Ringed(1));
	// The icon itself is untouched.
	EXPECT_TRUE(Near(DockPixels().Pixel(5 + 20, 5 + 20), ShownIconColour(kRed)));
	Press(kRight);
	EXPECT_FALSE(Ringed(0));
	EXPECT_TRUE(Ringed(1));
	// With the popup open the ring stays, over the hover overlay.
	Press(kUp);
	EXPECT_TRUE(Ringed(1));
	Press(kEscape);
	Press(kEscape);
	EXPECT_FALSE(Ringed(1));
}

TEST_F(Keyboard, ThePopupsFocusedRowIsLitAsUnderThePointer)
{
	Focus();
	Press(kUp);
	ASSERT_EQ(FocusedRow(), "Inbox");
	VirtualDesktop::Frame lit = PopupPixels();
	int32 width = lit.width;
	EXPECT_EQ(CountPixels(lit, Box{0, 0, width - 1, 19}, IsDarkBlue), 0);
	EXPECT_GT(CountPixels(lit, Box{0, 21, width - 1, 39}, IsDarkBlue), width * 20 / 2);
	Press(kUp);
	lit = PopupPixels();
	EXPECT_GT(CountPixels(lit, Box{0, 0, width - 1, 19}, IsDarkBlue), width * 20 / 2);
	EXPECT_EQ(CountPixels(lit, Box{0, 21, width - 1, 39}, IsDarkBlue), 0);
}

TEST_F(Keyboard, StartsOnTheActiveApplicationAndSlidesTheBarIn)
{
	vd->ActivateApp(kB);
	PostToApp(BMessage(HIDE_DOCK));
	ASSERT_FALSE(DockWindowState().shown);
	Focus();
	EXPECT_TRUE(DockWindowState().shown);
	EXPECT_TRUE(HoldsKeyboard());
	EXPECT_EQ(FocusedTeam(), kB);
	// Asked again while in it: nothing moves.
	Press(kRight);
	Focus();
	EXPECT_EQ(FocusedTeam(), kC);
	EXPECT_TRUE(HoldsKeyboard());
}

TEST_F(Keyboard, EveryWayOutGivesTheKeyboardBack)
{
	struct Case {
		const char* what;
		std::function<void()> leave;
	} cases[] = {
		{"the pointer on the bar", [&] { Move(kRowLeft + 19.5f, kIconTop + 19.5f); }},
		{"another application activated (a click on it)", [&] {
			vd->ActivateApp(kC);
			Idle();
		}},
		{"the keyboard taken by another program", [&] {
			vd->GrabKeyboardElsewhere(true);
			Idle();
			vd->GrabKeyboardElsewhere(false);
		}},
		{"the bar sent away", [&] { PostToApp(BMessage(HIDE_DOCK)); }},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		Move(100, 100);
		PostToApp(BMessage(SHOW_DOCK));
		Focus();
		Press(kUp);
		ASSERT_TRUE(HoldsKeyboard());
		c.leave();
		EXPECT_FALSE(HoldsKeyboard());
		EXPECT_EQ(FocusedTeam(), -1);
		EXPECT_EQ(FocusedRow(), "");
		size_t before = vd->FocusKeys().size();
		Press(kRight);
		EXPECT_EQ(vd->FocusKeys().size(), before + 1);
		EXPECT_TRUE(vd->Actions().empty());
	}
}

TEST_F(Keyboard, AKeyboardHeldElsewhereStartsNothing)
{
	vd->GrabKeyboardElsewhere(true);
	Focus();
	EXPECT_FALSE(HoldsKeyboard());
	EXPECT_EQ(FocusedTeam(), -1);
	EXPECT_FALSE(Ringed(0));
	vd->GrabKeyboardElsewhere(false);
	Focus();
	EXPECT_TRUE(HoldsKeyboard());
	EXPECT_EQ(FocusedTeam(), kA);
}

TEST_F(Keyboard, TheFocusMovesOnWhenItsApplicationQuits)
{
	Focus();
	Press(kRight);
	ASSERT_EQ(FocusedTeam(), kB);
	vd->QuitApp(kB);
	Idle();
	EXPECT_EQ(FocusedTeam(), kC);
	EXPECT_TRUE(HoldsKeyboard());
	Press(kLeft);
	EXPECT_EQ(FocusedTeam(), kA);
	vd->QuitApp(kA);
	vd->QuitApp(kC);
	Idle();
	// No icon left: the keys still reach the bar, and Escape ends it.
	EXPECT_EQ(FocusedTeam(), -1);
	EXPECT_TRUE(HoldsKeyboard());
	Press(kEscape);
	EXPECT_FALSE(HoldsKeyboard());
}
