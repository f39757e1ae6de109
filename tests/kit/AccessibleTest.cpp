// The accessible tree: what a window's copy holds, what a screen reader hears
// when a copy replaces the last one, the look-ups D-Bus calls answer from,
// and a press carried out as a click.
#include "KitFixture.h"

#include "accessibility/Accessibility.h"
#include "accessibility/AccessibleTree.h"
#include "accessibility/WindowCapture.h"
#include "interface/ViewTree.h"

namespace kit {

// Readable events in failure messages (found by gtest in their namespace).
void PrintTo(const AccessibleEvent& e, std::ostream* out)
{
	*out << e.path << " " << e.interface << ":" << e.member << ":" << e.detail << " "
		<< e.detail1 << " " << e.child << e.text;
}

}  // namespace kit

namespace {

using kit::AccessibleEvent;
using kit::AccessibleNode;
using kit::AccessibleTree;
using kit::WindowSnapshot;
using kittest::Locked;

// Builds a node by hand. Only the fields given here are set; the focused and active marks keep the
// node's own defaults, so a test that needs them sets them on the result.
AccessibleNode Node(const char* path, const char* parent, accessible_role role, const char* name,
	std::vector<std::string> children = {}, BRect extents = BRect(), bool showing = true)
{
	AccessibleNode node;
	node.path = path;
	node.parent = parent;
	node.role = role;
	node.name = name;
	node.children = std::move(children);
	node.extents = extents;
	node.showing = showing;
	return node;
}

// A bar with the given icons, each named after its path.
WindowSnapshot Bar(std::vector<std::string> icons, bool showing = true, const char* w = "w1")
{
	// The window always comes first and its icons follow in order, so tests index into the result:
	// nodes[0] is the bar and nodes[2] the second icon.
	WindowSnapshot nodes = {Node(w, "root", B_ACCESSIBLE_FRAME, "dock", icons,
		BRect(0, 700, 199, 749), showing)};
	float left = 5;
	for (const std::string& icon : icons) {
		// BRect edges are inclusive, so left + 39 makes an icon 40 wide. With the step of 40 the
		// first icon covers 5 to 44 and the second 45 to 84, with no gap and no overlap between
		// them.
		nodes.push_back(Node(icon.c_str(), w, B_ACCESSIBLE_PUSH_BUTTON, icon.c_str(), {},
			BRect(left, 705, left + 39, 744), showing));
		left += 40;
	}
	return nodes;
}

// The index goes in detail1. For "add" it is the child's place in the new list, for "remove" the
// place it held in the old one: v2 leaving {v1, v2, v3} reports 1.
AccessibleEvent Children(const char* path, const char* what, int32 index, const char* child)
{
	return {path, "Object", "ChildrenChanged", what, index, child, ""};
}

AccessibleEvent State(const char* path, const char* state, bool on)
{
	return {path, "Object", "StateChanged", state, on ? 1 : 0, "", ""};
}

// One call of Replace and the exact events it must return, order included. Empty nodes stand for a
// window that has gone.
struct Step {
	const char* what;
	uint64 window;
	WindowSnapshot nodes;
	std::vector<AccessibleEvent> heard;
};

}  // namespace

// One tree taken through a run: each step replaces one window's part.
TEST(AccessibleTreeTest, ReplacingAWindowsPartSaysWhatChanged)
{
	// Index 2 is v3 here, since the window takes index 0 and v1 index 1.
	WindowSnapshot renamed = Bar({"v1", "v3"});
	renamed[2].name = "Editor";
	// Takes the nodes by value, so renamed, three and popup stay unfocused and can be used again.
	// The index counts the window too: 1 is the first icon.
	auto focusedOn = [](WindowSnapshot nodes, size_t index) {
		nodes[index].focused = true;
		nodes[0].active = true;
		return nodes;
	};
	// Keeps v3's new name, so that the step using it differs from the one before only by v4 and
	// the focus, and no name change is heard.
	WindowSnapshot three = Bar({"v1", "v3", "v4"});
	three[2].name = "Editor";
	WindowSnapshot popup = {Node("w2", "root", B_ACCESSIBLE_MENU, "popup", {"v9"}),
		Node("v9", "w2", B_ACCESSIBLE_MENU_ITEM, "notes")};
	// The steps depend on each other: each is compared with what the earlier ones left, so
	// inserting or moving one changes what the next must hear. Changes to the children come first,
	// then the window's own state, then its icons'. A node that leaves gets its "remove" and
	// nothing more: when the bar slides away showing only v1, v3 reports no loss of "showing", and
	// a popup closed with a focused row reports no loss of focus.
	const std::vector<Step> steps = {
		{"the bar appears", 1, Bar({"v1", "v2"}),
			{Children("root", "add", 0, "w1"), {"w1", "Window", "Create", "", 0, "", ""}}},
		{"the same copy again", 1, Bar({"v1", "v2"}), {}},
		{"an icon joins at the end", 1, Bar({"v1", "v2", "v3"}),
			{Children("w1", "add", 2, "v3")}},
		{"an icon in the middle leaves", 1, Bar({"v1", "v3"}),
			{Children("w1", "remove", 1, "v2")}},
		{"a title changes", 1, renamed,
			{{"v3", "Object", "PropertyChange", "accessible-name", 0, "", "Editor"}}},
		{"keyboard mode on the first icon", 1, focusedOn(renamed, 1),
			{State("w1", "active", true), {"w1", "Window", "Activate", "", 0, "", ""},
			 State("v1", "focused", true)}},
		{"the focus moves right", 1, focusedOn(renamed, 2),
			{State("v1", "focused", false), State("v3", "focused", true)}},
		{"the focus moves left: the loss still comes first", 1, focusedOn(renamed, 1),
			{State("v3", "focused", false), State("v1", "focused", true)}},
		{"a new icon takes the focus", 1, focusedOn(three, 3),
			{Children("w1", "add", 2, "v4"), State("v1", "focused", false),
			 State("v4", "focused", true)}},
		{"the focused icon leaves: no focus event for a node gone", 1, renamed,
			{Children("w1", "remove", 2, "v4"), State("w1", "active", false),
			 {"w1", "Window", "Deactivate", "", 0, "", ""}}},
		{"the popup opens after the bar", 2, popup,
			{Children("root", "add", 1, "w2"), {"w2", "Window", "Create", "", 0, "", ""}}},
		{"the popup closes", 2, {},
			{Children("root", "remove", 1, "w2"), {"w2", "Window", "Destroy", "", 0, "", ""}}},
		{"the popup opens with a row focused", 2, focusedOn(popup, 1),
			{Children("root", "add", 1, "w2"), {"w2", "Window", "Create", "", 0, "", ""},
			 State("w2", "active", true), {"w2", "Window", "Activate", "", 0, "", ""},
			 State("v9", "focused", true)}},
		{"the bar slides away", 1, Bar({"v1"}, false),
			{Children("w1", "remove", 1, "v3"),
			 State("w1", "showing", false), State("w1", "visible", false),
			 State("v1", "showing", false), State("v1", "visible", false)}},
		{"the popup closes", 2, {},
			{Children("root", "remove", 1, "w2"), {"w2", "Window", "Destroy", "", 0, "", ""}}},
		{"the bar goes", 1, {},
			{Children("root", "remove", 0, "w1"), {"w1", "Window", "Destroy", "", 0, "", ""}}},
		{"a window never seen goes", 5, {}, {}},
	};
	AccessibleTree tree("dock");
	for (const Step& step : steps)
		EXPECT_EQ(tree.Replace(step.window, step.nodes), step.heard) << step.what;
	// The root is no window's part, so it outlives them all, with an empty list of children.
	EXPECT_TRUE(tree.Find("root")->children.empty());
	EXPECT_FALSE(tree.Find("v1"));
}

TEST(AccessibleTreeTest, LookUps)
{
	AccessibleTree tree("dock");
	tree.Replace(1, Bar({"v1", "v2"}));
	// This second bar has the same rectangles as the first but is not showing, so v5 lies exactly
	// over v1. A look-up that ignored the showing flag could return it.
	tree.Replace(2, Bar({"v5"}, false, "w2"));

	std::optional<AccessibleNode> root = tree.Find("root");
	ASSERT_TRUE(root);
	EXPECT_EQ(root->name, "dock");
	EXPECT_EQ(root->children, (std::vector<std::string>{"w1", "w2"}));
	EXPECT_EQ(tree.IndexInParent("v2"), 1);
	EXPECT_EQ(tree.IndexInParent("w2"), 1);
	// The root has no parent, and gets the same -1 as a path that is not in the tree.
	EXPECT_EQ(tree.IndexInParent("root"), -1);
	EXPECT_EQ(tree.WindowOf("v2")->path, "w1");

	// The path is the node the search starts from, the point is in screen coordinates whatever
	// that node is, and found is empty when nothing is hit.
	struct Case {
		const char* what;
		std::string path;
		BPoint screen;
		std::optional<std::string> found;
	};
	// x = 65 falls in v2's 45 to 84. x = 190 is past the last icon but inside the bar's 0 to 199,
	// so the bar itself is the answer. The point asked of w2 is inside both w2 and v5, and only
	// their hidden state keeps them from being found.
	const Case cases[] = {
		{"an icon's centre from root", "root", BPoint(65, 725), "v2"},
		{"an icon's centre from its bar", "w1", BPoint(25, 725), "v1"},
		{"the bar between icons' edges", "root", BPoint(190, 725), "w1"},
		{"outside every window", "root", BPoint(500, 100), std::nullopt},
		{"a node that is not showing", "w2", BPoint(25, 725), std::nullopt},
		{"an unknown path", "v404", BPoint(25, 725), std::nullopt},
		{"a path a client made up", "../../etc", BPoint(25, 725), std::nullopt},
	};
	for (const Case& c : cases)
		EXPECT_EQ(tree.At(c.path, c.screen), c.found) << c.what;
	// Paths come from outside, so both look-ups must answer an unknown or malformed one with
	// "nothing" instead of failing.
	for (const char* bad : {"", "v", "w1/v1", "v404"}) {
		EXPECT_FALSE(tree.Find(bad)) << bad;
		EXPECT_EQ(tree.IndexInParent(bad), -1) << bad;
	}
}

namespace {

// Records what reaches it. Press and release go into the same list, so one whole click counts as
// two entries.
class Button : public BView {
public:
	Button(BRect frame, const char* name) : BView(frame, name, B_FOLLOW_NONE, 0)
	{
		SetAccessibleRole(B_ACCESSIBLE_PUSH_BUTTON);
		SetAccessibleName(name);
	}

	void MouseDown(BPoint where) override { clicks.Add(where); }
	void MouseUp(BPoint where) override { clicks.Add(where); }
	// Only the message's code is kept, and the message is not handed on to BView.
	void MessageReceived(BMessage* message) override { received.Add(message->what); }

	kittest::Shared<BPoint> clicks;
	kittest::Shared<uint32> received;
};

class CaptureTest : public kittest::AppTest {
protected:
	// Set in the constructor because gtest runs SetUp after it: the scale is already 2 when
	// AppTest::SetUp runs.
	CaptureTest() { scale = 2; }

	// A bar at (100, 500) with a layout view (no role) holding two buttons.
	void SetUp() override
	{
		AppTest::SetUp();
		// The bar is left hidden; a test that needs it on screen shows it itself.
		bar = new BWindow(BRect(100, 500, 299, 549), "bar", B_BORDERED_WINDOW, 0);
		BView* layout = new BView(BRect(5, 5, 194, 44), "layout", B_FOLLOW_NONE, 0);
		first = new Button(BRect(0, 0, 39, 39), "Terminal");
		second = new Button(BRect(40, 0, 79, 39), "Editor");
		Locked(bar, [&] {
			bar->SetAccessibleRole(B_ACCESSIBLE_FRAME);
			bar->AddChild(layout);
			layout->AddChild(first);
			layout->AddChild(second);
		});
	}

	// Takes a fresh copy under the window's lock. The 7 is the window's number, from which its
	// path "w7" comes.
	WindowSnapshot Capture(BWindow* window)
	{
		WindowSnapshot nodes;
		Locked(window, [&] { nodes = kit::CaptureWindow(window, 7, {}, scale); });
		return nodes;
	}

	BWindow* bar = nullptr;
	Button* first = nullptr;
	Button* second = nullptr;
};

}  // namespace

TEST_F(CaptureTest, ViewsWithARoleInScreenPixels)
{
	// A hidden bar is still copied with all its buttons; only the showing flag tells it apart.
	WindowSnapshot hidden = Capture(bar);
	ASSERT_EQ(hidden.size(), 3u);
	EXPECT_FALSE(hidden[0].showing);
	Locked(bar, [&] { bar->Show(); });
	WindowSnapshot nodes = Capture(bar);
	ASSERT_EQ(nodes.size(), 3u);
	EXPECT_EQ(nodes[0].path, "w7");
	EXPECT_EQ(nodes[0].name, "bar");   // no name of its own: its title
	// Edges are inclusive, so the far ones scale as (edge + 1) * 2 - 1: 299 becomes 599 and 549
	// becomes 1099, while the near ones, 100 and 500, just double.
	EXPECT_EQ(nodes[0].extents, BRect(200, 1000, 599, 1099));
	// The layout view has no role: the buttons are the bar's own children.
	EXPECT_EQ(nodes[0].children, (std::vector<std::string>{nodes[1].path, nodes[2].path}));
	EXPECT_EQ(nodes[1].parent, "w7");
	EXPECT_EQ(nodes[1].name, "Terminal");
	EXPECT_EQ(nodes[2].name, "Editor");
	EXPECT_EQ(nodes[2].role, B_ACCESSIBLE_PUSH_BUTTON);
	EXPECT_TRUE(nodes[2].Pressable());
	// Kit pixels 145 to 184 are screen pixels 290 to 369: 40 become 80.
	EXPECT_EQ(nodes[2].extents, BRect(290, 1010, 369, 1089));
	EXPECT_TRUE(nodes[2].showing);
	Locked(bar, [&] { second->SetAccessibleName("Editor - notes"); });
	EXPECT_EQ(Capture(bar)[2].name, "Editor - notes");
}

TEST_F(CaptureTest, TheFocusedViewIsMarked)
{
	// One mark per node in the copy's order: the bar, Terminal, Editor. The list is shorter when a
	// button has been removed.
	auto focused = [&] {
		std::vector<bool> marks;
		for (const AccessibleNode& node : Capture(bar))
			marks.push_back(node.focused);
		return marks;
	};
	// A hidden window accepts the focus and remembers it: the mark appears once the bar is shown,
	// without a second call.
	Locked(bar, [&] { EXPECT_TRUE(bar->Tree()->SetFocus(second)); });
	EXPECT_EQ(focused(), (std::vector<bool>{false, false, false})) << "not while hidden";
	Locked(bar, [&] { bar->Show(); });
	EXPECT_EQ(focused(), (std::vector<bool>{false, false, true}));
	EXPECT_TRUE(Capture(bar)[0].active) << "the window holding the focus";
	// Never attached to a window, so the focus is refused and stays where it was, and the test has
	// to delete the view itself.
	BView* loose = new BView(BRect(0, 0, 9, 9), "loose", B_FOLLOW_NONE, 0);
	Locked(bar, [&] { EXPECT_FALSE(bar->Tree()->SetFocus(loose)) << "a view not attached"; });
	EXPECT_EQ(focused(), (std::vector<bool>{false, false, true}));
	Locked(bar, [&] { second->RemoveSelf(); });
	EXPECT_EQ(focused(), (std::vector<bool>{false, false})) << "gone with its view";
	EXPECT_FALSE(Capture(bar)[0].active);
	// Removing the view cleared the focus, so putting the same view back must not restore it.
	Locked(bar, [&] {
		EXPECT_EQ(bar->Tree()->Focus(), nullptr);
		first->Parent()->AddChild(second);
	});
	EXPECT_EQ(focused(), (std::vector<bool>{false, false, false})) << "not back with it";
	delete loose;
}

TEST_F(CaptureTest, WindowsLeftOut)
{
	BWindow* plain = new BWindow(BRect(0, 0, 9, 9), "plain", B_BORDERED_WINDOW, 0);
	BWindow* menu = new BWindow(BRect(0, 0, 9, 9), "menu", B_BORDERED_WINDOW, 0);
	Locked(menu, [&] { menu->SetAccessibleRole(B_ACCESSIBLE_MENU); });
	EXPECT_TRUE(Capture(plain).empty()) << "no role";
	EXPECT_TRUE(Capture(menu).empty()) << "a menu while hidden";
	// Unlike the bar, which is copied while hidden, a menu counts only while shown. It has no
	// views, so its copy is the window's node alone.
	Locked(menu, [&] { menu->Show(); });
	EXPECT_EQ(Capture(menu).size(), 1u) << "a menu while shown";
	kittest::QuitWindow(plain);
	kittest::QuitWindow(menu);
}

// A press is a click at the view's centre, carried out on the window's thread.
TEST_F(CaptureTest, PressClicksTheViewsCentre)
{
	Locked(bar, [&] { bar->Show(); });
	WindowSnapshot nodes = Capture(bar);
	// The message goes to the window, which finds the view by the serial from the copy. Waiting
	// for idle lets the click finish before the lists are read.
	auto press = [&](uint64 serial) {
		BMessage message(kit::kAccessiblePress);
		message.AddInt64("be:serial", (int64)serial);
		ASSERT_EQ(bar->PostMessage(&message), B_OK);
		kittest::WaitIdle();
	};
	press(nodes[2].serial);
	// The point is in the button's own coordinates: its edges run from 0 to 39, so the centre is
	// 19.5. It appears twice, for the press and the release.
	EXPECT_EQ(second->clicks.Get(), (std::vector<BPoint>{BPoint(19.5f, 19.5f),
		BPoint(19.5f, 19.5f)}));
	EXPECT_TRUE(first->clicks.Get().empty());
	press(999999);   // a view that is gone: nothing happens
	Locked(bar, [&] { bar->Hide(); });
	// The serial still names a view that exists, so it is the hidden window alone that stops this
	// click.
	press(nodes[1].serial);   // a hidden bar takes no clicks
	EXPECT_TRUE(first->clicks.Get().empty());
	EXPECT_EQ(second->clicks.Get().size(), 2u);
}

// A screen reader's focus request goes to the view it names, for the view
// to decide; hidden too, since taking the focus may bring the window back.
TEST_F(CaptureTest, AFocusRequestReachesTheNamedView)
{
	Locked(bar, [&] { bar->Show(); });
	WindowSnapshot nodes = Capture(bar);
	auto ask = [&](uint64 serial) {
		BMessage message(B_ACCESSIBLE_FOCUS_REQUESTED);
		message.AddInt64("be:serial", (int64)serial);
		ASSERT_EQ(bar->PostMessage(&message), B_OK);
		kittest::WaitIdle();
	};
	ask(nodes[2].serial);
	EXPECT_EQ(second->received.Get(), (std::vector<uint32>{B_ACCESSIBLE_FOCUS_REQUESTED}));
	ask(999999);   // a view that is gone: nobody hears of it
	Locked(bar, [&] { bar->Hide(); });
	// The same hidden bar that refuses a press must still pass this on.
	ask(nodes[1].serial);
	EXPECT_EQ(first->received.Get(), (std::vector<uint32>{B_ACCESSIBLE_FOCUS_REQUESTED}));
	EXPECT_EQ(second->received.Get().size(), 1u);
	EXPECT_TRUE(first->clicks.Get().empty()) << "a request is not a click";
}

// The focus view is the focused node, the only one; the bridge's focus
// events come from this.
TEST_F(CaptureTest, TheFocusViewIsTheFocusedNode)
{
	Locked(bar, [&] { bar->Show(); });
	// Collects every focused name, so a second focused node would make the list too long and fail
	// the comparison.
	auto focused = [&] {
		std::vector<std::string> names;
		for (const AccessibleNode& node : Capture(bar))
			if (node.focused)
				names.push_back(node.name);
		return names;
	};
	EXPECT_TRUE(focused().empty());
	Locked(bar, [&] { second->MakeFocus(); });
	EXPECT_EQ(focused(), std::vector<std::string>{"Editor"});
	// Nothing takes the focus from the second button explicitly: giving it to the first must do
	// that.
	Locked(bar, [&] { first->MakeFocus(); });
	EXPECT_EQ(focused(), std::vector<std::string>{"Terminal"});
	Locked(bar, [&] { first->MakeFocus(false); });
	EXPECT_TRUE(focused().empty());
}
