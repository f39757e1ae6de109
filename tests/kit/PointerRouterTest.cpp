// The pointer rules the real desktops share: button bits, the leave told
// once, the first point outside and the watchers.
#include "PointerRouter.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

using desktop::Delivery;
using desktop::PointerEvent;
using desktop::PointerRouter;
using desktop::PointerTrack;

TEST(PointerRouterTest, EachProtocolsButtonCodesGiveTheKitsBits)
{
	const desktop::ButtonCodes x11{1, 3, 2}, evdev{0x110, 0x111, 0x112};
	struct Case {
		const desktop::ButtonCodes& codes;
		uint32 code, bit;
	} cases[] = {
		{x11, 1, 1}, {x11, 3, 2}, {x11, 2, 4}, {x11, 4, 0}, {x11, 5, 0}, {x11, 0, 0},
		{evdev, 0x110, 1}, {evdev, 0x111, 2}, {evdev, 0x112, 4}, {evdev, 0x113, 0},
		{evdev, 1, 0},
	};
	for (const Case& c : cases)
		EXPECT_EQ(desktop::ButtonBit(c.code, c.codes), c.bit) << std::hex << c.code;
}

TEST(PointerRouterTest, TheFirstPointOutsideOfSmallAndTiedWindows)
{
	struct Case {
		int32 x, y, width, height;
		BPoint last, expected;
	} cases[] = {
		{10, 10, 1, 1, BPoint(10, 10), BPoint(10, 11)},       // one pixel: every edge ties
		{0, 0, 4, 4, BPoint(0, 0), BPoint(0, -1)},            // a corner: top before left
		{0, 0, 4, 4, BPoint(3, 0), BPoint(3, -1)},
		{0, 0, 4, 4, BPoint(3.7f, 1.2f), BPoint(4, 1)},       // fractions are their pixel
		{-20, -20, 10, 10, BPoint(-11, -15), BPoint(-10, -15)},
	};
	for (const Case& c : cases)
		EXPECT_EQ(desktop::FirstPointOutside(c.last, c.x, c.y, c.width, c.height), c.expected)
			<< c.last.x << "," << c.last.y;
}

class PointerRouterFixture : public testing::Test {
protected:
	// Each told event as (window, kind, x, y, over, buttons).
	struct Told {
		desktop::WindowHandle window;
		PointerEvent::Kind kind;
		float x, y;
		bool over;
		uint32 buttons;
		bool operator==(const Told&) const = default;
	};
	std::vector<Told> Take()
	{
		std::vector<Told> told;
		for (const Delivery& d : out)
			told.push_back({d.window, d.pointer.kind, d.pointer.screen.x, d.pointer.screen.y,
				d.pointer.overWindow, d.pointer.buttons});
		out.clear();
		return told;
	}

	std::vector<Delivery> out;
	PointerRouter router{&out};
	PointerTrack track;
};

TEST_F(PointerRouterFixture, TheLeaveIsToldOnceAndTheRestIsGlobalMotion)
{
	EXPECT_FALSE(router.Moved(1, &track, BPoint(5, 5), false, 0));   // never in: nothing
	EXPECT_TRUE(router.Moved(1, &track, BPoint(10, 10), true, 0));
	// Out with the button held (the window holds the pointer): one leave.
	EXPECT_TRUE(router.Moved(1, &track, BPoint(30, 10), false, 1));
	EXPECT_FALSE(router.Moved(1, &track, BPoint(40, 10), false, 1));
	router.Left(1, &track, BPoint(50, 10), 0);   // a leave after it: no second one
	EXPECT_TRUE(router.Moved(1, &track, BPoint(12, 12), true, 0));
	router.Left(1, &track, BPoint(12, 20), 0);
	router.Button(1, true, BPoint(12, 12), true, 1);
	EXPECT_EQ(Take(), (std::vector<Told>{
		{1, PointerEvent::kMoved, 10, 10, true, 0},
		{1, PointerEvent::kMoved, 30, 10, false, 1},
		{1, PointerEvent::kMoved, 12, 12, true, 0},
		{1, PointerEvent::kMoved, 12, 20, false, 0},
		{1, PointerEvent::kButtonDown, 12, 12, true, 1},
	}));
}

TEST_F(PointerRouterFixture, WatchersHearOfMovesElsewhereOnceAPoint)
{
	struct Record {
		PointerTrack pointer;
		bool overIt = false;
	};
	std::map<desktop::WindowHandle, std::unique_ptr<Record>> natives;
	for (desktop::WindowHandle h : {1, 2, 3})
		natives[h] = std::make_unique<Record>();
	PointerRouter::Watch(&natives[1]->pointer, true);
	PointerRouter::Watch(&natives[2]->pointer, true);   // but the pointer is over it
	natives[2]->overIt = true;
	auto skip = [](const Record& r) { return r.overIt; };
	router.TellWatchers(natives, BPoint(7, 8), 4, skip);
	router.TellWatchers(natives, BPoint(7, 8), 4, skip);   // the same point: not again
	// The window's own leave at a point: the watchers' next motion there is no news.
	router.Moved(1, &natives[1]->pointer, BPoint(9, 9), true, 0);
	router.Moved(1, &natives[1]->pointer, BPoint(9, 20), false, 0);
	router.TellWatchers(natives, BPoint(9, 20), 0, skip);
	// Watching anew tells the same point again.
	PointerRouter::Watch(&natives[1]->pointer, true);
	router.TellWatchers(natives, BPoint(9, 20), 0, skip);
	PointerRouter::Watch(&natives[1]->pointer, false);
	router.TellWatchers(natives, BPoint(1, 1), 0, skip);
	EXPECT_EQ(Take(), (std::vector<Told>{
		{1, PointerEvent::kMoved, 7, 8, false, 4},
		{1, PointerEvent::kMoved, 9, 9, true, 0},
		{1, PointerEvent::kMoved, 9, 20, false, 0},
		{1, PointerEvent::kMoved, 9, 20, false, 0},
	}));
}

}  // namespace
