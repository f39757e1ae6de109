// The dock process end to end on a compositor of our own, for what sway
// cannot show: a row of the popup bringing back a minimised window, and
// thousands of toplevels coming and going in seconds. The
// compositor records where the dock's layer surfaces stand and every request
// on the toplevels' handles; the test drives its pointer.
#include "Deadline.h"
#include "Harness.h"
#include "TestCompositor.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <sstream>

namespace wltest {
namespace {

using Surface = TestCompositor::LayerSurface;

const int kWidth = 1280, kHeight = 720;
// The bar's outer top edge at rest (its border one above the 60 rows it rises).
const int kRestTop = kHeight - 1 - 60 - 1;
const int kRowHeight = 20;
// The bar with one icon, outside its border: the icon (39) and the padding
// round it (5 a side), each frame one pixel more than its BRect's width.
const int kIconSize = 39;
const int kOneIconBar = kIconSize + 10 + 1 + 2;

std::string Describe(const std::vector<Surface>& surfaces)
{
	std::ostringstream out;
	for (const Surface& s : surfaces)
		out << "\n  #" << s.id << " " << s.nameSpace << " layer " << s.layer << " at " << s.at.x
			<< "," << s.at.y << " " << s.at.width << "x" << s.at.height << " buffer "
			<< s.bufferWidth << "x" << s.bufferHeight << (s.mapped ? " mapped" : "")
			<< (s.destroyed ? " destroyed" : "") << ", " << s.placed.size() << " placements";
	return out.str();
}

std::string Describe(const std::vector<std::string>& requests)
{
	std::string out;
	for (const std::string& r : requests)
		out += "\n  " + r;
	return out.empty() ? " none" : out;
}

class WaylandDockMinimiseTest : public ::testing::Test {
protected:
	void TearDown() override
	{
		dock.reset();
		compositor.reset();
	}

	bool Wait(const std::function<bool()>& condition)
	{
		return xtest::WaitFor(condition, deadline::Scaled(10000));
	}

	// The dock's mapped surface on `layer`, the last made, if any.
	bool Mapped(unsigned layer, Surface* found)
	{
		std::vector<Surface> all = compositor->LayerSurfaces();
		for (auto s = all.rbegin(); s != all.rend(); ++s)
			if (s->mapped && s->layer == layer && s->nameSpace == "corvane-dock") {
				*found = *s;
				return true;
			}
		return false;
	}

	Surface Record(int id)
	{
		for (const Surface& s : compositor->LayerSurfaces())
			if (s.id == id)
				return s;
		return Surface();
	}

	std::string Seen()
	{
		return "; surfaces:" + Describe(compositor->LayerSurfaces()) + "\nrequests:"
			+ Describe(compositor->Requests()) + "\ndock's errors: " + dock->Errors();
	}

	void StartDock()
	{
		dock = xtest::Process::Start({CORVANE_DOCK},
			{"WAYLAND_DISPLAY=" + compositor->Name(), "XDG_RUNTIME_DIR=" + compositor->RuntimeDir(),
				"LSAN_OPTIONS=suppressions=" WAYLAND_SOURCE_DIR "/../dock/lsan-process.supp"});
	}

	// The descriptors the dock holds.
	int Descriptors()
	{
		int count = 0;
		DIR* dir = opendir(("/proc/" + std::to_string(dock->Pid()) + "/fd").c_str());
		if (dir == nullptr)
			return -1;
		while (dirent* entry = readdir(dir))
			count += entry->d_name[0] != '.' ? 1 : 0;
		closedir(dir);
		return count;
	}

	std::unique_ptr<TestCompositor> compositor;
	std::unique_ptr<xtest::Process> dock;
};

TEST_F(WaylandDockMinimiseTest, ARowOfThePopupBringsBackAMinimisedWindow)
{
	compositor = std::make_unique<TestCompositor>(TestCompositor::kDock, kWidth, kHeight);
	ASSERT_FALSE(compositor->Name().empty());
	// The popup lists a team's windows in the order the compositor announced
	// them: "shown" on the top row, the minimised "hidden" below it.
	compositor->Add("org.example.Editor", "shown", {false, true});
	compositor->Add("org.example.Editor", "hidden", {true, false});
	StartDock();
	ASSERT_TRUE(dock);

	// The bar at rest with its one icon, centred: the launch animation has
	// ended (on its way a frame can have the last width and not yet the place).
	Surface bar;
	ASSERT_TRUE(Wait([&] {
		return Mapped(TestCompositor::kTop, &bar) && bar.at.y == kRestTop
			&& bar.at.width == kOneIconBar && bar.at.height == kOneIconBar
			&& std::abs((bar.at.x * 2 + bar.at.width - 1) - (kWidth - 1)) <= 1;
	})) << "no bar at rest" << Seen();
	// The buffer is the size the compositor placed.
	EXPECT_EQ(bar.bufferWidth, bar.at.width);
	EXPECT_EQ(bar.bufferHeight, bar.at.height);
	ASSERT_TRUE(compositor->Requests().empty()) << Seen();

	// Onto the icon: the popup above it, two rows high.
	compositor->PointerTo(bar.at.x + 1 + 5 + 20, bar.at.y + 1 + 5 + 20);
	Surface popup;
	ASSERT_TRUE(Wait([&] {
		return Mapped(TestCompositor::kOverlay, &popup)
			&& popup.at.height == 2 * kRowHeight + 1 + 2;
	})) << "no popup of two rows" << Seen();
	EXPECT_LT(popup.at.y, bar.at.y);

	// Up into it, in small steps, onto the second row.
	int x = popup.at.x + 1 + std::min(popup.at.width / 2, 12);
	int target = popup.at.y + 1 + kRowHeight + kRowHeight / 2;
	for (int y = bar.at.y + 6; y > target; y -= 4)
		compositor->PointerTo(x, y);
	compositor->PointerTo(x, target);
	size_t placedBefore = Record(bar.id).placed.size();
	compositor->Click();

	// Shown first, then activated on our seat; nothing else asked.
	const std::vector<std::string> expected{
		"hidden unset_minimized", std::string("hidden activate ") + TestCompositor::kSeatName};
	EXPECT_TRUE(Wait([&] { return compositor->Requests().size() >= expected.size(); }))
		<< "the click asked too little" << Seen();
	EXPECT_EQ(compositor->Requests(), expected) << Seen();
	TestCompositor::State state = compositor->StateOf("hidden");
	EXPECT_FALSE(state.minimised);
	EXPECT_TRUE(state.activated);
	EXPECT_FALSE(compositor->StateOf("shown").activated);

	// The bar slides down, then goes; the popup goes with the choice.
	EXPECT_TRUE(Wait([&] { return !Record(bar.id).mapped; })) << "the bar stays" << Seen();
	Surface after = Record(bar.id);
	bool lower = false;
	for (size_t i = placedBefore; i < after.placed.size(); i++)
		lower = lower || after.placed[i].y > kRestTop;
	EXPECT_TRUE(lower) << "the bar went without sliding" << Seen();
	EXPECT_TRUE(Wait([&] { return !Record(popup.id).mapped; })) << "the popup stays" << Seen();
	EXPECT_TRUE(dock->Running()) << dock->Errors();
}

// The pointer keeps the image the surface it left set unless ours set the
// arrow; and a seat whose pointer goes and comes back leaves the dock
// following the new one.
TEST_F(WaylandDockMinimiseTest, OurSurfacesSetTheArrowAndFollowThePointerComingBack)
{
	compositor = std::make_unique<TestCompositor>(TestCompositor::kDock, kWidth, kHeight);
	ASSERT_FALSE(compositor->Name().empty());
	compositor->Add("org.example.Editor", "shown", {false, true});
	dock = xtest::Process::Start({CORVANE_DOCK},
		{"WAYLAND_DISPLAY=" + compositor->Name(), "XDG_RUNTIME_DIR=" + compositor->RuntimeDir(),
			"XCURSOR_THEME=Adwaita", "XCURSOR_SIZE=32",
			"LSAN_OPTIONS=suppressions=" WAYLAND_SOURCE_DIR "/../dock/lsan-process.supp"});
	ASSERT_TRUE(dock);
	Surface bar;
	ASSERT_TRUE(Wait([&] {
		return Mapped(TestCompositor::kTop, &bar) && bar.at.y == kRestTop
			&& bar.at.width == kOneIconBar;
	})) << "no bar at rest" << Seen();
	ASSERT_TRUE(compositor->Cursors().empty());

	auto arrowSet = [&](size_t count) {
		std::vector<TestCompositor::CursorSet> sets = compositor->Cursors();
		return sets.size() >= count && sets[count - 1].bufferWidth >= 32
			&& sets[count - 1].bufferHeight >= 32;
	};
	int x = bar.at.x + bar.at.width / 2, y = bar.at.y + bar.at.height / 2;
	compositor->PointerTo(x, y);
	EXPECT_TRUE(Wait([&] { return arrowSet(1); })) << "no arrow on enter" << Seen();

	compositor->SetPointerCapability(false);
	EXPECT_TRUE(Wait([&] { return compositor->Pointers() == 0; }))
		<< "the pointer is kept after its capability went" << Seen();
	compositor->SetPointerCapability(true);
	EXPECT_TRUE(Wait([&] { return compositor->Pointers() == 1; }))
		<< "no new pointer when the capability came back" << Seen();

	// The new pointer's enter is heard: the arrow again.
	compositor->PointerTo(0, 0);
	compositor->PointerTo(x, y);
	EXPECT_TRUE(Wait([&] { return arrowSet(2); })) << "no arrow through the new pointer" << Seen();
	EXPECT_TRUE(dock->Running()) << dock->Errors();
}

// Thousands of applications launched and quit leave the dock as it was: the
// next one still gets its icon, every handle closed has been destroyed, and
// no descriptor is left behind per cycle. The dock writes two lines on
// standard error per launch, more than a pipe holds over these cycles.
TEST_F(WaylandDockMinimiseTest, ThousandsOfLaunchesAndQuitsLeaveTheNextOneItsIcon)
{
	compositor = std::make_unique<TestCompositor>(TestCompositor::kDock, kWidth, kHeight);
	ASSERT_FALSE(compositor->Name().empty());
	StartDock();
	ASSERT_TRUE(dock);
	auto oneIconAtRest = [&](Surface* bar) {
		return Mapped(TestCompositor::kTop, bar) && bar->at.y == kRestTop
			&& bar->at.width == kOneIconBar;
	};
	Surface bar;
	compositor->Add("org.example.First", "first");
	ASSERT_TRUE(Wait([&] { return oneIconAtRest(&bar); })) << "no first icon" << Seen();
	compositor->Close("first");
	ASSERT_TRUE(Wait([&] { return compositor->Released("first"); })) << Seen();
	int before = Descriptors();
	ASSERT_GT(before, 0);

	// Rounds of 100 toplevels, each its own application from a pool of 100
	// app ids, as a busy desktop's, that come and go at once; after each, one
	// more that stays until its icon is in the bar (the dock has caught up).
	const int kRounds = 30, kAtOnce = 100;
	for (int round = 0; round < kRounds; round++) {
		std::vector<std::string> titles;
		for (int i = 0; i < kAtOnce; i++) {
			// Appended: GCC 12 warns falsely (-Wrestrict) on "t" + std::to_string(...).
			titles.push_back("t");
			titles.back() += std::to_string(round) + "." + std::to_string(i);
			compositor->Add("org.example.A" + std::to_string(i), titles.back());
		}
		for (const std::string& title : titles)
			compositor->Close(title);
		std::string marker = "m";
		marker += std::to_string(round);
		compositor->Add("org.example.Marker", marker);
		ASSERT_TRUE(xtest::WaitFor([&] { return oneIconAtRest(&bar); }, deadline::Scaled(60000)))
			<< "no icon after " << round * (kAtOnce + 1) << " cycles" << Seen();
		compositor->Close(marker);
		ASSERT_TRUE(Wait([&] { return compositor->Released(marker); })) << Seen();
	}
	EXPECT_LE(Descriptors(), before + 2) << "descriptors left behind";
	EXPECT_TRUE(dock->Running()) << dock->Errors();
}

}  // namespace
}  // namespace wltest
