// The dock as a screen reader sees it: one push button per application,
// named after it, where its icon is drawn; the popup as a menu of window
// titles that says which are minimised; and a press that does what a click does.
#include "DockFixture.h"

#include "accessibility/Accessibility.h"
#include "accessibility/WindowCapture.h"

namespace {

constexpr team_id kA = 10, kB = 20;

class Accessible : public DockTest {
protected:
	void SetUp() override
	{
		DockTest::SetUp();
		vd->AddApp(MakeApp(kA, "Alpha", kRed));
		vd->AddApp(MakeApp(kB, "Beta", kBlue));
		vd->SetWindows(kA, {{11, WindowKind::kNormal, 0, false, "Mail"},
			{12, WindowKind::kNormal, 0, true, "Drafts"}});
		StartDock();
	}

	kit::WindowSnapshot Capture(BWindow* window)
	{
		kit::WindowSnapshot nodes;
		EXPECT_TRUE(window->Lock());
		nodes = kit::CaptureWindow(window, 1, {}, 1);
		window->Unlock();
		return nodes;
	}

	static std::vector<std::string> Names(const kit::WindowSnapshot& nodes, accessible_role role)
	{
		std::vector<std::string> names;
		for (const kit::AccessibleNode& node : nodes) {
			if (node.role == role)
				names.push_back(node.name);
		}
		return names;
	}

	static BPoint Centre(const kit::AccessibleNode& node)
	{
		return BPoint((node.extents.left + node.extents.right) / 2,
			(node.extents.top + node.extents.bottom) / 2);
	}
};

}  // namespace

TEST_F(Accessible, IconsAreNamedButtonsWhereTheyAreDrawn)
{
	kit::WindowSnapshot bar = Capture(DockAppTestAccess::Dock());
	ASSERT_FALSE(bar.empty());
	EXPECT_EQ(bar[0].role, B_ACCESSIBLE_FRAME);
	EXPECT_EQ(Names(bar, B_ACCESSIBLE_PUSH_BUTTON), (std::vector<std::string>{"Alpha", "Beta"}));
	ASSERT_EQ(bar[0].children.size(), 2u);
	// The red icon's pixels lie inside the first button's extents.
	Box red = ColourBox(DockPixels(), ShownIconColour(kRed));
	ASSERT_FALSE(red.Empty());
	BRect frame = DockWindowState().frame;
	BRect icon = bar[1].extents;
	EXPECT_LE(icon.left, frame.left + red.left);
	EXPECT_GE(icon.right, frame.left + red.right);
	EXPECT_LE(icon.top, frame.top + red.top);
	EXPECT_GE(icon.bottom, frame.top + red.bottom);
}

TEST_F(Accessible, ThePopupIsAMenuOfTitles)
{
	EXPECT_TRUE(Capture(DockAppTestAccess::Popup()).empty()) << "not shown yet";
	BPoint centre = Centre(Capture(DockAppTestAccess::Dock())[1]);
	Move(centre.x, centre.y);
	Idle();
	kit::WindowSnapshot popup = Capture(DockAppTestAccess::Popup());
	ASSERT_FALSE(popup.empty());
	EXPECT_EQ(popup[0].role, B_ACCESSIBLE_MENU);
	EXPECT_EQ(Names(popup, B_ACCESSIBLE_MENU_ITEM),
		(std::vector<std::string>{"Mail", "Drafts (minimised)"}));
	Move(centre.x, 300);
	Idle();
	EXPECT_TRUE(Capture(DockAppTestAccess::Popup()).empty()) << "closed again";
}

// The press goes through the click's path: the team comes forward, the bar slides away.
TEST_F(Accessible, PressDoesWhatAClickDoes)
{
	kit::WindowSnapshot bar = Capture(DockAppTestAccess::Dock());
	ASSERT_EQ(bar.size(), 3u);
	BMessage press(kit::kAccessiblePress);
	press.AddInt64("be:serial", (int64)bar[2].serial);
	ASSERT_EQ(DockAppTestAccess::Dock()->PostMessage(&press), B_OK);
	Idle();
	std::vector<VirtualDesktop::Action> actions = vd->Actions();
	ASSERT_EQ(actions.size(), 1u);
	EXPECT_EQ(actions[0].kind, VirtualDesktop::Action::kBringTeam);
	EXPECT_EQ(actions[0].id, kB);
	EXPECT_FALSE(DockWindowState().shown);
}
