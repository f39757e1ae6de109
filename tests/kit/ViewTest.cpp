// BView: the tree, conversions, pointer transits from the desktop's pointer,
// event-mask views, and views removed from inside their own hooks.
#include "KitFixture.h"

#include <atomic>
#include <condition_variable>
#include <functional>

namespace {

using kittest::AppTest;
using kittest::Locked;
using kittest::Shared;
using kittest::WaitIdle;

struct Move {
	BPoint where;
	uint32 transit;
	bool operator==(const Move& o) const { return where == o.where && transit == o.transit; }
};

std::ostream& operator<<(std::ostream& out, const Move& m)
{
	static const char* names[] = {"ENTERED", "INSIDE", "EXITED", "OUTSIDE"};
	return out << "{" << m.where.x << "," << m.where.y << " "
		<< (m.transit < 4 ? names[m.transit] : "?") << "}";
}

class Probe : public BView {
public:
	Probe(BRect frame, const char* name) : BView(frame, name, B_FOLLOW_NONE, 0) {}

	void MouseMoved(BPoint where, uint32 transit, const BMessage*) override
	{
		moves.Add({where, transit});
		if (onMove)
			onMove(this);
	}
	void MouseUp(BPoint where) override
	{
		ups.Add(where);
		if (onUp)
			onUp(this);
	}
	void MouseDown(BPoint where) override { downs.Add(where); }
	void AttachedToWindow() override { attached++; }
	void DetachedFromWindow() override { detached++; }

	Shared<Move> moves;
	Shared<BPoint> ups;
	Shared<BPoint> downs;
	std::function<void(Probe*)> onMove;
	std::function<void(Probe*)> onUp;
	std::atomic<int> attached{0};
	std::atomic<int> detached{0};
};

// A window at (100, 100) - (299, 199) on screen.
class ViewTest : public AppTest {
protected:
	void SetUp() override
	{
		AppTest::SetUp();
		window = new BWindow(BRect(100, 100, 299, 199), "views", B_TITLED_WINDOW, 0);
	}

	void Show()
	{
		Locked(window, [&] { window->Show(); });
		WaitIdle();
	}

	Probe* Add(BRect frame, const char* name, BView* parent = nullptr)
	{
		auto* probe = new Probe(frame, name);
		Locked(window, [&] {
			if (parent != nullptr)
				parent->AddChild(probe);
			else
				window->AddChild(probe);
		});
		return probe;
	}

	// Moves along `path`, one movement at a time, then waits for the window.
	void MoveAlong(std::initializer_list<BPoint> path)
	{
		for (BPoint p : path)
			virt->MovePointer(p.x, p.y);
		WaitIdle();
	}

	BWindow* window = nullptr;
};

Move M(float x, float y, uint32 transit)
{
	return {BPoint(x, y), transit};
}

}  // namespace

TEST_F(ViewTest, TreeAppendsAndConvertsToScreen)
{
	Probe* outer = Add(BRect(10, 20, 109, 79), "outer");
	Probe* first = Add(BRect(5, 5, 14, 14), "first", outer);
	Probe* second = Add(BRect(0.5f, 30, 20.5f, 40), "second", outer);
	Locked(window, [&] {
		EXPECT_EQ(window->CountChildren(), 1);
		EXPECT_EQ(outer->CountChildren(), 2);
		EXPECT_EQ(outer->ChildAt(0), first);
		EXPECT_EQ(outer->ChildAt(1), second);
		EXPECT_EQ(outer->ChildAt(2), nullptr);
		EXPECT_EQ(second->Parent(), outer);
		EXPECT_EQ(second->Window(), window);
		EXPECT_EQ(second->Frame(), BRect(0.5f, 30, 20.5f, 40));
		EXPECT_EQ(second->Bounds(), BRect(0, 0, 20, 10));
		EXPECT_EQ(second->ConvertToScreen(BPoint(1, 2)), BPoint(111.5f, 152));
		EXPECT_EQ(second->ConvertToScreen(second->Bounds()), BRect(110.5f, 150, 130.5f, 160));
		second->MoveBy(1, 1);
		second->ResizeTo(5.5f, 6);
		EXPECT_EQ(second->Frame(), BRect(1.5f, 31, 7, 37));
		window->MoveTo(0, 0);
		EXPECT_EQ(second->ConvertToScreen(BPoint(0, 0)), BPoint(11.5f, 51));
	});
	EXPECT_EQ(first->attached, 1);
}

// Removing a view that is not a child does nothing and says so.
TEST_F(ViewTest, RemoveChildOfAViewNotAttached)
{
	Probe* top = Add(BRect(0, 0, 49, 49), "top");
	Probe* nested = Add(BRect(0, 0, 9, 9), "nested", top);
	Probe loose(BRect(0, 0, 9, 9), "loose");
	Locked(window, [&] {
		EXPECT_FALSE(window->RemoveChild(&loose));
		EXPECT_FALSE(window->RemoveChild(nested));   // a grandchild, not a child
		EXPECT_FALSE(window->RemoveChild(nullptr));
		EXPECT_FALSE(top->RemoveChild(&loose));
		EXPECT_FALSE(nested->RemoveChild(top));
		EXPECT_FALSE(loose.RemoveSelf());
		EXPECT_EQ(window->CountChildren(), 1);
		EXPECT_EQ(top->CountChildren(), 1);
		EXPECT_EQ(nested->Window(), window);

		EXPECT_TRUE(window->RemoveChild(top));
		EXPECT_FALSE(window->RemoveChild(top));   // the second time it is not a child
		EXPECT_EQ(top->Window(), nullptr);
		EXPECT_EQ(nested->Window(), nullptr);     // the subtree goes with it
		EXPECT_EQ(nested->Parent(), top);
	});
	EXPECT_EQ(top->detached, 1);
	EXPECT_EQ(nested->detached, 1);
	EXPECT_EQ(loose.attached, 0);
	Show();
	MoveAlong({{105, 105}});
	EXPECT_TRUE(top->moves.Get().empty());
	delete top;   // ours again once removed; takes `nested` with it
}

TEST_F(ViewTest, TransitsThroughAViewAndOutThroughTheWindowsEdge)
{
	// Screen (110, 110) - (159, 159), and a strip along the window's top edge.
	Probe* box = Add(BRect(10, 10, 59, 59), "box");
	Probe* strip = Add(BRect(0, 0, 199, 4), "strip");
	Show();
	MoveAlong({{50, 50}, {120, 120}, {130, 131}, {159, 159}, {160, 130}, {161, 130},
		{130, 130}});
	EXPECT_EQ(box->moves.Get(), (std::vector<Move>{
		M(10, 10, B_ENTERED_VIEW), M(20, 21, B_INSIDE_VIEW), M(49, 49, B_INSIDE_VIEW),
		M(50, 20, B_EXITED_VIEW), M(20, 20, B_ENTERED_VIEW)}));

	// Straight out of the window from inside the box: the exit carries the
	// first point outside, in the box's coordinates.
	MoveAlong({{500, 400}, {600, 400}});
	EXPECT_EQ(box->moves.Get().back(), M(390, 290, B_EXITED_VIEW));
	EXPECT_EQ(box->moves.Get().size(), 6u);

	// Out through the top edge, one pixel at a time.
	MoveAlong({{150, 102}, {150, 100}, {150, 99}, {150, 98}});
	EXPECT_EQ(strip->moves.Get(), (std::vector<Move>{
		M(50, 2, B_ENTERED_VIEW), M(50, 0, B_INSIDE_VIEW), M(50, -1, B_EXITED_VIEW)}));
	EXPECT_EQ(box->moves.Get().size(), 6u);
}

TEST_F(ViewTest, NestedViewsEachGetTheirOwnTransit)
{
	Probe* outer = Add(BRect(10, 10, 109, 89), "outer");
	Probe* inner = Add(BRect(10, 10, 29, 29), "inner", outer);
	Show();
	MoveAlong({{115, 115}, {125, 125}, {150, 150}});
	EXPECT_EQ(outer->moves.Get(), (std::vector<Move>{
		M(5, 5, B_ENTERED_VIEW), M(15, 15, B_INSIDE_VIEW), M(40, 40, B_INSIDE_VIEW)}));
	EXPECT_EQ(inner->moves.Get(), (std::vector<Move>{
		M(5, 5, B_ENTERED_VIEW), M(30, 30, B_EXITED_VIEW)}));
}

// A view clipped by its parent only counts as inside where it can be seen.
TEST_F(ViewTest, ChildOutsideItsParentIsNotEntered)
{
	Probe* parent = Add(BRect(0, 0, 19, 19), "parent");
	Probe* child = Add(BRect(10, 10, 59, 59), "child", parent);
	Show();
	MoveAlong({{115, 115}, {140, 140}});
	EXPECT_EQ(child->moves.Get(), (std::vector<Move>{
		M(5, 5, B_ENTERED_VIEW), M(30, 30, B_EXITED_VIEW)}));
}

TEST_F(ViewTest, EventMaskViewsHearEveryMovementAlsoWhileHidden)
{
	Probe* sensor = Add(BRect(0, 90, 199, 99), "sensor");   // screen y 190 - 199
	Probe* plain = Add(BRect(0, 0, 199, 9), "plain");
	Locked(window, [&] { EXPECT_EQ(sensor->SetEventMask(B_POINTER_EVENTS), B_OK); });
	EXPECT_TRUE(Native(window).watching);
	Show();
	Locked(window, [&] { window->Hide(); });
	MoveAlong({{0, 0}, {150, 195}, {105, 105}});
	EXPECT_EQ(sensor->moves.Get(), (std::vector<Move>{
		M(-100, -190, B_OUTSIDE_VIEW), M(50, 5, B_OUTSIDE_VIEW), M(5, -85, B_OUTSIDE_VIEW)}));
	EXPECT_TRUE(plain->moves.Get().empty());

	// Shown again, the same view gets the ordinary transits too.
	sensor->moves.Clear();
	Locked(window, [&] { window->Show(); });
	MoveAlong({{150, 195}, {150, 196}, {150, 300}, {0, 0}});
	EXPECT_EQ(sensor->moves.Get(), (std::vector<Move>{
		M(50, 5, B_ENTERED_VIEW), M(50, 6, B_INSIDE_VIEW), M(50, 110, B_EXITED_VIEW),
		M(-100, -190, B_OUTSIDE_VIEW)}));

	Locked(window, [&] { sensor->SetEventMask(0); });
	EXPECT_FALSE(Native(window).watching);
	sensor->moves.Clear();
	MoveAlong({{1, 1}});
	EXPECT_TRUE(sensor->moves.Get().empty());
}

TEST_F(ViewTest, EventMaskOfAViewAddedLaterOrRemoved)
{
	auto* sensor = new Probe(BRect(0, 0, 9, 9), "sensor");
	sensor->SetEventMask(B_POINTER_EVENTS);   // before it is attached
	EXPECT_FALSE(Native(window).watching);
	Locked(window, [&] { window->AddChild(sensor); });
	EXPECT_TRUE(Native(window).watching);
	Show();
	Locked(window, [&] { window->Hide(); });
	MoveAlong({{0, 0}});
	EXPECT_EQ(sensor->moves.Get().size(), 1u);
	Locked(window, [&] { window->RemoveChild(sensor); });
	EXPECT_FALSE(Native(window).watching);
	MoveAlong({{1, 1}});
	EXPECT_EQ(sensor->moves.Get().size(), 1u);
	delete sensor;
}

// A view that removes itself from inside its hook is never called again.
TEST_F(ViewTest, ViewRemovingItselfInItsHookIsNeverCalledAgain)
{
	Probe* leaver = Add(BRect(0, 0, 99, 99), "leaver");
	leaver->onMove = [](Probe* self) { self->RemoveSelf(); };
	Probe* stays = Add(BRect(0, 0, 99, 99), "stays");
	Show();
	MoveAlong({{110, 110}, {111, 111}, {500, 500}, {112, 112}});
	EXPECT_EQ(leaver->moves.Get().size(), 1u);
	EXPECT_EQ(leaver->Window(), nullptr);
	EXPECT_EQ(leaver->detached, 1);
	EXPECT_EQ(stays->moves.Get().size(), 4u);
	delete leaver;
}

// A view that deletes a sibling, and one that deletes itself, inside a hook:
// nothing is called on (or touched in) a view after it has gone.
TEST_F(ViewTest, ViewsDeletedDuringAHookAreNotTouched)
{
	Probe* killer = Add(BRect(0, 0, 99, 99), "killer");
	Probe* victim = Add(BRect(0, 0, 99, 99), "victim");
	Probe* suicidal = Add(BRect(0, 0, 99, 99), "suicidal");
	std::atomic<int> victimCalls{0};
	victim->onMove = [&](Probe*) { victimCalls++; };
	killer->onMove = [&victim](Probe*) {
		if (victim != nullptr) {
			victim->RemoveSelf();
			delete victim;
			victim = nullptr;
		}
	};
	std::atomic<int> suicides{0};
	suicidal->onMove = [&](Probe* self) {
		suicides++;
		self->RemoveSelf();
		delete self;
	};
	Show();
	MoveAlong({{110, 110}, {111, 111}});
	EXPECT_EQ(victimCalls, 0);   // its call in the same pass was dropped
	EXPECT_EQ(suicides, 1);
	EXPECT_EQ(killer->moves.Get().size(), 2u);
	Locked(window, [&] { EXPECT_EQ(window->CountChildren(), 1); });
}

// A view that keeps its window busy until released, so that input queues up.
class Blocker : public BView {
public:
	Blocker() : BView(BRect(0, 0, 0, 0), "blocker", B_FOLLOW_NONE, 0) {}
	void MessageReceived(BMessage*) override
	{
		std::unique_lock<std::mutex> lock(mutex);
		blocking = true;
		changed.notify_all();
		changed.wait_for(lock, std::chrono::seconds(10), [this] { return released; });
	}
	void WaitUntilBlocking()
	{
		std::unique_lock<std::mutex> lock(mutex);
		ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [this] { return blocking; }));
	}
	void Release()
	{
		std::lock_guard<std::mutex> lock(mutex);
		released = true;
		changed.notify_all();
	}
	std::mutex mutex;
	std::condition_variable changed;
	bool blocking = false;
	bool released = false;
};

// Where the desktop lets the kit merge motions queued behind a busy window,
// the merged motion must not jump ahead of a leave queued after it: the
// pointer left and came back, so the view ends up with the pointer inside.
TEST_F(ViewTest, CoalescedMotionKeepsLeavesInOrder)
{
	virt->SetCoalescing(true);
	Probe* area = Add(BRect(0, 0, 199, 99), "area");
	auto* blocker = new Blocker;
	Locked(window, [&] { window->AddChild(blocker); });
	Show();
	BMessage busy('BUSY');
	window->PostMessage(&busy, blocker);
	blocker->WaitUntilBlocking();
	virt->MovePointer(110, 110);   // in
	virt->MovePointer(115, 115);   // merged into the one before
	virt->MovePointer(500, 500);   // out of the window
	virt->MovePointer(120, 120);   // and back in
	blocker->Release();
	WaitIdle();
	std::vector<Move> moves = area->moves.Get();
	ASSERT_FALSE(moves.empty());
	EXPECT_EQ(moves.back().where, BPoint(20, 20)) << testing::PrintToString(moves);
	EXPECT_NE(moves.back().transit, uint32(B_EXITED_VIEW)) << testing::PrintToString(moves);
}

TEST_F(ViewTest, ButtonsGoToTheDeepestViewUnderThePointer)
{
	Probe* back = Add(BRect(0, 0, 99, 99), "back");
	Probe* child = Add(BRect(10, 10, 19, 19), "child", back);
	Probe* front = Add(BRect(50, 50, 99, 99), "front");
	Show();
	virt->MovePointer(115, 115);
	virt->Click();
	virt->MovePointer(105, 105);
	virt->Click();
	virt->MovePointer(160, 160);
	virt->Click();
	WaitIdle();
	EXPECT_EQ(child->ups.Get(), (std::vector<BPoint>{BPoint(5, 5)}));
	EXPECT_EQ(child->downs.Get(), (std::vector<BPoint>{BPoint(5, 5)}));
	EXPECT_EQ(back->ups.Get(), (std::vector<BPoint>{BPoint(5, 5)}));
	EXPECT_EQ(front->ups.Get(), (std::vector<BPoint>{BPoint(10, 10)}));
}

TEST_F(ViewTest, ViewRemovingItselfOnMouseUp)
{
	Probe* button = Add(BRect(0, 0, 49, 49), "button");
	button->onUp = [](Probe* self) { self->RemoveSelf(); };
	Show();
	virt->MovePointer(110, 110);
	virt->Click();
	virt->Click();
	WaitIdle();
	EXPECT_EQ(button->ups.Get().size(), 1u);
	EXPECT_EQ(button->downs.Get().size(), 1u);
	delete button;
}
