// The message protocol: what the application and the dock window do with
// messages that lack a field or carry it with another type (nothing), with
// codes they do not list (nothing), and with SHOW_DOCK and HIDE_DOCK from a
// sender outside the dock (what the dock itself would do).
#include "DockFixture.h"

#include <AppDefs.h>

#include <functional>

namespace {

// These ids double as the field values in the messages below. Alpha is added first, so kA has icon
// 0 and kB icon 1, the order in which AtIcon counts.
constexpr team_id kA = 10, kB = 20;

// Two icons: the bar's left edge is at 467.5, the row's at 472.5.
BPoint AtIcon(int k, float x, float y)
{
	// Icons follow each other every 39 pixels and their top is at row 712, so AtIcon(0, 2, -1) is
	// (474.5, 711), one row above the first icon.
	return BPoint(472.5f + 39 * k + x, 712 + y);
}

// A case holds a function, not a finished message, so its message is built only when its turn in
// the loop comes.
struct Malformed {
	const char* name;
	std::function<BMessage()> make;
};

// Builds the message in one expression, so that a table entry can add just the fields it wants,
// under any name and type.
BMessage With(uint32 what, std::function<void(BMessage&)> fill)
{
	BMessage message(what);
	fill(message);
	return message;
}

class Protocol : public DockTest {
protected:
	void SetUp() override
	{
		DockTest::SetUp();
		vd->AddApp(MakeApp(kA, "Alpha", kRed));
		vd->AddApp(MakeApp(kB, "Beta", kBlue));
		vd->SetWindows(kA, {{11, WindowKind::kNormal, 0, false, "Mail"}});
		vd->SetWindows(kB, {{21, WindowKind::kNormal, 0, false, "Notes"}});
		StartDock();
	}

	// A's popup open and A hovered, the pointer parked just above A.
	void OpenPopupOfA()
	{
		BPoint centre = AtIcon(0, 19.5, 19.5);
		Move(centre.x, centre.y);
		// Row 711 lies between the popup's bottom at 710 and the icon's top at 712. Leaving
		// upwards 2 pixels in from the left corner keeps the popup open and the icon hovered; at 1
		// pixel it would count as a corner and close.
		BPoint above = AtIcon(0, 2, -1);
		Move(above.x, above.y);
		ASSERT_TRUE(PopupWindowState().shown);
		ASSERT_EQ(DockAppTestAccess::Status(), STATE_SHOWING_POPUP);
	}

	// Call ClearRecords before the step under test, or events left over from opening the popup or
	// sliding the bar will fail this. Popup and status are not looked at here; callers check those
	// themselves.
	void ExpectNothingHappened(const OutputCapture& capture)
	{
		EXPECT_EQ(capture.Out(), "");
		EXPECT_EQ(capture.Err(), "");
		EXPECT_TRUE(vd->History().empty()) << vd->History().size() << " window events";
		EXPECT_TRUE(vd->Actions().empty());
	}
};

TEST_F(Protocol, TheApplicationDropsMessagesWithoutTheirFieldsAndUnlistedCodes)
{
	const Malformed cases[] = {
		{"SHOW_POPUP bare", [] { return BMessage(SHOW_POPUP); }},
		{"SHOW_POPUP without xpos", [] { return With(SHOW_POPUP, [](BMessage& m) {
			m.AddInt32("team_id", kB); }); }},
		{"SHOW_POPUP without team_id", [] { return With(SHOW_POPUP, [](BMessage& m) {
			m.AddInt32("xpos", 511); }); }},
		{"SHOW_POPUP with a float xpos", [] { return With(SHOW_POPUP, [](BMessage& m) {
			m.AddInt32("team_id", kB); m.AddFloat("xpos", 511); }); }},
		{"SHOW_POPUP with an int64 team_id", [] { return With(SHOW_POPUP, [](BMessage& m) {
			m.AddInt64("team_id", kB); m.AddInt32("xpos", 511); }); }},
		{"HIDE_POPUP bare", [] { return BMessage(HIDE_POPUP); }},
		{"HIDE_POPUP with a string team_id", [] { return With(HIDE_POPUP, [](BMessage& m) {
			m.AddString("team_id", "10"); }); }},
		{"SHOW_WINDOW with team_id only", [] { return With(SHOW_WINDOW, [](BMessage& m) {
			m.AddInt32("team_id", kA); }); }},
		{"SHOW_WINDOW with an int64 window_id", [] { return With(SHOW_WINDOW, [](BMessage& m) {
			m.AddInt64("window_id", 11); m.AddInt32("team_id", kA); }); }},
		{"SHOW_TEAM bare", [] { return BMessage(SHOW_TEAM); }},
		{"SHOW_TEAM with a float team_id", [] { return With(SHOW_TEAM, [](BMessage& m) {
			m.AddFloat("team_id", kA); }); }},
		{"launch notice bare", [] { return BMessage(B_SOME_APP_LAUNCHED); }},
		{"launch notice with a string be:team", [] { return With(B_SOME_APP_LAUNCHED,
			[](BMessage& m) { m.AddString("be:team", "30"); }); }},
		{"launch notice with team", [] { return With(B_SOME_APP_LAUNCHED, [](BMessage& m) {
			// The right type under the wrong key: "team" is what REMOVE_TEAM carries, and it must
			// not stand in for "be:team".
			m.AddInt32("team", kA); }); }},
		{"quit notice with an int64 be:team", [] { return With(B_SOME_APP_QUIT,
			[](BMessage& m) { m.AddInt64("be:team", kA); }); }},
		{"activation notice bare", [] { return BMessage(B_SOME_APP_ACTIVATED); }},
		{"RESET_DOCK_ITEM", [] { return With(RESET_DOCK_ITEM, [](BMessage& m) {
			m.AddInt32("team_id", kA); }); }},
		{"SHOW_TITLE", [] { return BMessage(SHOW_TITLE); }},
		{"HIDE_TITLE", [] { return BMessage(HIDE_TITLE); }},
		{"STATE_HIDDEN as a code", [] { return BMessage(STATE_HIDDEN); }},
		{"REMOVE_TEAM to the application", [] { return With(REMOVE_TEAM, [](BMessage& m) {
			// Complete as it stands: the dock window acts on this very message, so only the
			// receiver makes it a message to drop.
			m.AddInt32("team", kA); }); }},
		{"an unknown code", [] { return With('zzzz', [](BMessage& m) {
			m.AddInt32("team_id", kA); m.AddInt32("window_id", 11); }); }},
	};
	// Opened once for all cases. With a popup up, a HIDE_POPUP or SHOW_WINDOW wrongly acted on
	// would show, and a case that closes it makes the later ones fail too.
	OpenPopupOfA();

	for (const Malformed& c : cases) {
		SCOPED_TRACE(c.name);
		vd->ClearRecords();
		OutputCapture capture;
		capture.Begin();
		PostToApp(c.make());
		capture.End();
		ExpectNothingHappened(capture);
		EXPECT_TRUE(PopupWindowState().shown);
		EXPECT_EQ(DockAppTestAccess::Status(), STATE_SHOWING_POPUP);
	}

	// The same entry with its one field is acted on in full, team_id or not.
	BMessage choose(SHOW_WINDOW);
	choose.AddInt32("window_id", 11);
	PostToApp(choose);
	ASSERT_EQ(vd->Actions().size(), 1u);
	EXPECT_EQ(vd->Actions()[0].id, 11);
	EXPECT_FALSE(PopupWindowState().shown);
	EXPECT_FALSE(DockWindowState().shown);
}

TEST_F(Protocol, TheDockWindowDropsMessagesWithoutTheirFieldsAndUnlistedCodes)
{
	const Malformed cases[] = {
		{"ADD_TEAM bare", [] { return BMessage(ADD_TEAM); }},
		{"ADD_TEAM with an int32 model", [] { return With(ADD_TEAM, [](BMessage& m) {
			m.AddInt32("model", 1); }); }},
		{"ADD_TEAM with an int64 model", [] { return With(ADD_TEAM, [](BMessage& m) {
			m.AddInt64("model", 1); }); }},
		{"REMOVE_TEAM bare", [] { return BMessage(REMOVE_TEAM); }},
		{"REMOVE_TEAM with an int64 team", [] { return With(REMOVE_TEAM, [](BMessage& m) {
			m.AddInt64("team", kA); }); }},
		{"REMOVE_TEAM with team_id", [] { return With(REMOVE_TEAM, [](BMessage& m) {
			// "team_id" is the key of the popup messages; the window takes the team to remove from
			// "team".
			m.AddInt32("team_id", kA); }); }},
		{"HIDE_TITLE", [] { return BMessage(HIDE_TITLE); }},
		{"HIDE_DOCK to the window", [] { return BMessage(HIDE_DOCK); }},
		{"SHOW_POPUP to the window", [] { return With(SHOW_POPUP, [](BMessage& m) {
			// Both fields are present and well typed, but opening popups is the application's
			// work, not the window's.
			m.AddInt32("team_id", kA); m.AddInt32("xpos", 0); }); }},
		{"an unknown code", [] { return BMessage('zzzz'); }},
	};
	for (const Malformed& c : cases) {
		SCOPED_TRACE(c.name);
		vd->ClearRecords();
		PostToDock(c.make());
		EXPECT_TRUE(vd->History().empty()) << vd->History().size() << " window events";
		// Two icons of 39 and a margin of 5 at each side make 88. A team wrongly removed would
		// leave 49.
		EXPECT_EQ(DockWindowState().frame.Width(), 88);
	}

	BMessage remove(REMOVE_TEAM);
	remove.AddInt32("team", kA);
	PostToDock(remove);
	// 5 + 39 + 5: the well-formed message does take an icon away, so the silence above was not a
	// window that had stopped listening.
	EXPECT_EQ(DockWindowState().frame.Width(), 49);
}

TEST_F(Protocol, ShowDockAndHideDockWorkFromAnySender)
{
	OpenPopupOfA();

	// Up already: nothing changes, the popup stays.
	vd->ClearRecords();
	PostToApp(BMessage(SHOW_DOCK));
	EXPECT_TRUE(vd->History().empty());
	EXPECT_TRUE(PopupWindowState().shown);

	// Hiding closes the popup first, then slides the bar away.
	PostToApp(BMessage(HIDE_DOCK));
	EXPECT_FALSE(PopupWindowState().shown);
	EXPECT_FALSE(DockWindowState().shown);
	// The records were cleared before SHOW_DOCK, which added none, so these 12 frames are the
	// slide out alone.
	EXPECT_EQ(DockEvents(VirtualDesktop::Event::kFrame).size(), 12u);

	// Away already: only an open popup is closed.
	BMessage show(SHOW_POPUP);
	show.AddInt32("team_id", kB);
	// With the bar away there is no icon to point at, so the popup is asked for by message, at a
	// column of its own.
	show.AddInt32("xpos", 300);
	PostToApp(show);
	ASSERT_TRUE(PopupWindowState().shown);
	vd->ClearRecords();
	PostToApp(BMessage(HIDE_DOCK));
	EXPECT_FALSE(PopupWindowState().shown);
	EXPECT_TRUE(DockEvents(VirtualDesktop::Event::kFrame).empty());
	// Closing the popup leads to this status even though the bar is out of view, so it says that
	// no popup is open, not that the bar is up.
	EXPECT_EQ(DockAppTestAccess::Status(), STATE_SHOWING);

	PostToApp(BMessage(SHOW_DOCK));
	EXPECT_TRUE(DockWindowState().shown);
	EXPECT_EQ(DockWindowState().frame.top, 707);
	// Counted since the last ClearRecords; the HIDE_DOCK in between moved nothing, so the way back
	// takes 12 frames, like the way out.
	EXPECT_EQ(DockEvents(VirtualDesktop::Event::kFrame).size(), 12u);
}

TEST_F(Protocol, AnActivationNoticeChangesNothing)
{
	OpenPopupOfA();
	// The bar is put away first, so that a notice which brought it back would leave window events.
	// Clearing comes after, to drop those of the slide itself.
	PostToApp(BMessage(HIDE_DOCK));
	vd->ClearRecords();
	OutputCapture capture;
	capture.Begin();
	vd->ActivateApp(kA);
	Idle();
	capture.End();
	ExpectNothingHappened(capture);
	EXPECT_FALSE(DockWindowState().shown);
}

TEST_F(Protocol, ClosingTheDockWindowQuitsTheApplication)
{
	vd->Close(DockWindowState().handle);
	// Wait for the end before looking for the windows, since they may still exist while the
	// application is shutting down.
	EXPECT_TRUE(WaitForAppEnd(kIdleTimeout));
	VirtualDesktop::NativeWindow window;
	EXPECT_FALSE(vd->FindWindow("dock", &window));
	EXPECT_FALSE(vd->FindWindow("popup", &window));
}

}  // namespace
