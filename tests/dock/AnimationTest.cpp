// The layout animation, frame by frame, as the desktop was shown it: four
// frames 50 ms apart and a snap onto the targets, for the items, the row and
// the window around it.
#include "DockFixture.h"

#include <View.h>

#include <cmath>

namespace {

constexpr float kAnchorX = 511.5;   // the 1024-wide screen of the fixture
constexpr float kTop = 707;         // the shown bar's top: 767 - 60

// One icon's place in the dock view on one presented frame.
struct ItemAt {
	uint32 colour;
	float left;
	float top;
	float size;
};

struct FrameAt {
	float viewWidth;
	bool integerHalving;         // the snap halves in integers
	std::vector<ItemAt> items;
};

class Animation : public DockTest {
protected:
	void ExpectFrames(const std::vector<FrameAt>& expected, float viewHeight = 39)
	{
		desktop::WindowHandle handle = DockWindowState().handle;
		std::vector<VirtualDesktop::Frame> presents = vd->Presented(handle);
		ASSERT_EQ(presents.size(), expected.size());
		for (size_t f = 0; f < expected.size(); f++) {
			SCOPED_TRACE("frame " + std::to_string(f + 1));
			const FrameAt& e = expected[f];
			float width = e.viewWidth + 10;
			float left = e.integerHalving ? kAnchorX - int(width) / 2 : kAnchorX - width / 2;
			const float height = (f + 1 == expected.size() ? viewHeight : 39) + 10;
			EXPECT_EQ(presents[f].frame, BRect(left, kTop, left + width, kTop + height))
				<< presents[f].frame;
			for (const ItemAt& item : e.items) {
				Box box = ColourBox(presents[f], ShownIconColour(item.colour));
				if (item.size > 8)
					EXPECT_EQ(box, IconBox(item.left, item.top, item.size)) << std::hex << item.colour;
				else
					EXPECT_TRUE(box.Empty()) << "an icon too small to draw shows at " << box;
			}
		}
		// The frames are paced by the pause, whatever the drawing costs.
		std::vector<VirtualDesktop::Event> shown = DockEvents(VirtualDesktop::Event::kPresented);
		ASSERT_EQ(shown.size(), expected.size());
		for (size_t f = 1; f < shown.size(); f++)
			EXPECT_GE(shown[f].when - shown[f - 1].when, 49000) << "between frames " << f << " and " << f + 1;
	}

	BRect ItemFrame(int32 index)
	{
		BWindow* dock = DockAppTestAccess::Dock();
		dock->LockLooper();
		BRect frame = dock->ChildAt(0)->ChildAt(index)->Frame();
		dock->UnlockLooper();
		return frame;
	}
};

TEST_F(Animation, FirstIconGrowsOutOfTheCentreLine)
{
	StartDock();
	vd->ClearRecords();
	vd->LaunchApp(MakeApp(10, "Alpha", kRed));
	Idle();

	std::vector<FrameAt> frames;
	for (int f = 1; f <= 4; f++)
		frames.push_back({9.0f * f, false, {{kRed, 0, 19 - 4.75f * f, 9.75f * f}}});
	frames.push_back({39, true, {{kRed, 0, 0, 39}}});
	ExpectFrames(frames);
}

TEST_F(Animation, RemovingTheFirstOfTwoShrinksItWhileTheSecondCloses)
{
	vd->AddApp(MakeApp(10, "Alpha", kRed));
	vd->AddApp(MakeApp(11, "Beta", kBlue));
	StartDock();
	vd->ClearRecords();
	vd->QuitApp(10);
	Idle();

	std::vector<FrameAt> frames;
	for (int f = 1; f <= 4; f++) {
		frames.push_back({78 - 9.0f * f, false, {
			{kRed, 0, 4.75f * f, 39 - 9.75f * f},
			{kBlue, 39 - 9.75f * f, 0, 39}}});
	}
	frames.push_back({39, true, {{kRed, 0, 0, 0}, {kBlue, 0, 0, 39}}});
	ExpectFrames(frames);
	// Shrunk away, the removed item has left the row: Beta's icon is first.
	EXPECT_EQ(DockViewChildren(), 1);
	EXPECT_EQ(ItemFrame(0), BRect(0, 0, 39, 39)) << ItemFrame(0);
}

TEST_F(Animation, RowWidthMovesInWholePixelsAndSnapsToTheTarget)
{
	vd->AddApp(MakeApp(10, "Alpha", kRed));
	StartDock();
	vd->ClearRecords();
	vd->LaunchApp(MakeApp(11, "Beta", kBlue));
	Idle();

	// The new icon starts one pixel right of the row, (40, 19), for a target (39, 0).
	std::vector<FrameAt> frames;
	const float widths[] = {48, 57, 66, 75};
	for (int f = 1; f <= 4; f++) {
		frames.push_back({widths[f - 1], false, {
			{kRed, 0, 0, 39},
			{kBlue, 40 - 0.25f * f, 19 - 4.75f * f, 9.75f * f}}});
	}
	frames.push_back({78, true, {{kRed, 0, 0, 39}, {kBlue, 39, 0, 39}}});
	ExpectFrames(frames);
}

TEST_F(Animation, ANewIconStartsAColumnFurtherForEachRemovedOne)
{
	vd->AddApp(MakeApp(10, "Alpha", kRed));
	vd->AddApp(MakeApp(11, "Beta", kBlue));
	StartDock();
	vd->QuitApp(10);
	Idle();
	vd->ClearRecords();
	vd->LaunchApp(MakeApp(12, "Gamma", kGreen));
	Idle();

	// Behind a removed point (1) and a resting icon (40) the new one starts at 41.
	std::vector<FrameAt> frames;
	const float widths[] = {48, 57, 66, 75};
	for (int f = 1; f <= 4; f++) {
		frames.push_back({widths[f - 1], false, {
			{kBlue, 0, 0, 39},
			{kGreen, 41 - 0.5f * f, 19 - 4.75f * f, 9.75f * f}}});
	}
	frames.push_back({78, true, {{kRed, 0, 0, 0}, {kBlue, 0, 0, 39}, {kGreen, 39, 0, 39}}});
	ExpectFrames(frames);
	// The removed one went at the end of its own shrink.
	EXPECT_EQ(DockViewChildren(), 2);
	EXPECT_EQ(ItemFrame(0), BRect(0, 0, 39, 39)) << ItemFrame(0);
}

TEST_F(Animation, ARemovalOfNoItemStillRunsEveryFrame)
{
	vd->AddApp(MakeApp(10, "Alpha", kRed));
	StartDock();
	vd->ClearRecords();
	BMessage remove(REMOVE_TEAM);
	remove.AddInt32("team", 999);
	PostToDock(remove);

	// Zero steps; only the halving differs: in floats during the frames.
	std::vector<FrameAt> frames(4, FrameAt{39, false, {{kRed, 0, 0, 39}}});
	frames.push_back({39, true, {{kRed, 0, 0, 39}}});
	ExpectFrames(frames);
}

TEST_F(Animation, AnEmptyRowEndsTenHighAfterItsFrames)
{
	StartDock();
	vd->ClearRecords();
	BMessage remove(REMOVE_TEAM);
	remove.AddInt32("team", 999);
	PostToDock(remove);

	// The view keeps its first height through the frames; with no item the
	// row height is 0 at the snap.
	std::vector<FrameAt> frames(4, FrameAt{0, false, {}});
	frames.push_back({0, true, {}});
	ExpectFrames(frames, 0);
	EXPECT_EQ(DockWindowState().frame, BRect(kAnchorX - 5, kTop, kAnchorX + 5, kTop + 10));
}

TEST_F(Animation, ARunWhileHiddenPutsTheBarAtItsShownPlace)
{
	vd->AddApp(MakeApp(10, "Alpha", kRed));
	StartDock();
	PostToApp(BMessage(HIDE_DOCK));
	ASSERT_EQ(DockWindowState().frame.top, 767);

	BMessage remove(REMOVE_TEAM);
	remove.AddInt32("team", 999);
	PostToDock(remove);
	VirtualDesktop::NativeWindow dock = DockWindowState();
	EXPECT_FALSE(dock.shown);
	EXPECT_EQ(dock.frame, BRect(487.5, kTop, 536.5, kTop + 49)) << dock.frame;
}

}  // namespace
