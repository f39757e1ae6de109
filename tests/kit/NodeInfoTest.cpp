// BNode and BNodeInfo::GetTrackerIcon, filled from the desktop's icons.
#include "Bitmap.h"
#include "Node.h"
#include "NodeInfo.h"
#include "VirtualDesktop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using desktop::VirtualDesktop;

constexpr team_id kTeam = 40;

// Gives each test a virtual desktop of its own, installed before the test and removed after it, so
// apps added by one test are not seen by the next.
class TrackerIconTest : public testing::Test {
protected:
	void SetUp() override
	{
		auto owned = std::make_unique<VirtualDesktop>();
		// The raw pointer is taken before the move, which leaves owned empty. From then on the
		// installed desktop belongs to the desktop layer, and virt just borrows it.
		virt = owned.get();
		desktop::Install(std::move(owned));
	}

	// NoDesktopGivesEntryNotFound has already uninstalled the desktop when this runs, so Uninstall
	// must accept a second call.
	void TearDown() override { desktop::Uninstall(); }

	// The defaults describe an app that has an icon but brings no pixels, which gets the default
	// icon; hasIcon = false means no icon at all.
	void AddApp(team_id team, desktop::Icon icon = {}, bool hasIcon = true)
	{
		VirtualDesktop::App app;
		app.team = team;
		app.leafName = "App" + std::to_string(team);
		app.signature = "application/x-test-" + std::to_string(team);
		app.icon = icon;
		app.hasIcon = hasIcon;
		virt->AddApp(app);
	}

	// The icon through the same road as the dock: the roster's ref, a node, its info.
	status_t TrackerIcon(team_id team, BBitmap* bitmap, icon_size size = B_LARGE_ICON)
	{
		desktop::AppRecord record;
		// Stands in when the roster does not know the team, so that the look-up still reaches
		// GetTrackerIcon and its error is the one returned.
		entry_ref ref(1, team, "App");
		if (virt->GetApp(team, &record))
			ref = record.ref;
		BNode node(&ref);
		BNodeInfo info(&node);
		return info.GetTrackerIcon(bitmap, size);
	}

	VirtualDesktop* virt = nullptr;
};

// A pattern that differs in every pixel: 0xAARRGGBB straight.
desktop::Icon Pattern(int32 size)
{
	// Red grows with x and green with y, in steps of 4. Pixel (31, 2) is 0xff7c0880. Sizes up to
	// 64 fit, as 63 * 4 = 252 stays within a byte; a larger size would spill into the neighbouring
	// channel.
	desktop::Icon icon;
	icon.width = icon.height = size;
	for (int32 y = 0; y < size; y++) {
		for (int32 x = 0; x < size; x++)
			icon.pixels.push_back(0xff000000u | uint32(x * 4) << 16 | uint32(y * 4) << 8 | 0x80);
	}
	return icon;
}

uint32 Bgra(const BBitmap& bitmap, int32 x, int32 y)
{
	// Rows are stepped by BytesPerRow rather than width * 4, so padding at a row's end does no
	// harm.
	const uint8* p = static_cast<const uint8*>(bitmap.Bits()) + y * bitmap.BytesPerRow() + x * 4;
	return uint32(p[3]) << 24 | uint32(p[2]) << 16 | uint32(p[1]) << 8 | p[0];
}

uint8 Index(const BBitmap& bitmap, int32 x, int32 y)
{
	return static_cast<const uint8*>(bitmap.Bits())[y * bitmap.BytesPerRow() + x];
}

}  // namespace

TEST_F(TrackerIconTest, DefaultIconIntoIndexedBitmap)
{
	AddApp(kTeam);
	// BRect edges are inclusive: 0 to 31 is 32 pixels.
	BBitmap icon(BRect(0, 0, 31, 31), B_CMAP8);
	ASSERT_EQ(TrackerIcon(kTeam, &icon), B_OK);
	// The default icon is one flat colour, so a single index is expected all over the bitmap.
	uint8 want = index_for_color({0x30, 0x60, 0xc0, 0xff});
	for (int32 y = 0; y < 32; y++) {
		for (int32 x = 0; x < 32; x++)
			ASSERT_EQ(Index(icon, x, y), want) << x << "," << y;
	}
}

TEST_F(TrackerIconTest, OwnIconIntoRgbaIsBgraBytes)
{
	AddApp(kTeam, Pattern(32));
	for (color_space space : {B_RGBA32, B_RGB32}) {
		BBitmap icon(BRect(0, 0, 31, 31), space);
		ASSERT_EQ(TrackerIcon(kTeam, &icon), B_OK);
		EXPECT_EQ(Bgra(icon, 0, 0), Pattern(32).pixels[0]);
		// The coordinates are unequal, so swapped axes would read another pixel: (31, 2) is entry
		// 95, (2, 31) is entry 994.
		EXPECT_EQ(Bgra(icon, 31, 2), Pattern(32).pixels[2 * 32 + 31]);
		EXPECT_EQ(Bgra(icon, 5, 31), Pattern(32).pixels[31 * 32 + 5]);
	}
}

TEST_F(TrackerIconTest, OtherSizesAreScaledTo32)
{
	for (int32 size : {64, 16, 48}) {
		SCOPED_TRACE(size);
		// One desktop serves all three rounds, so each size gets its own team: 104, 56 and 88.
		team_id team = kTeam + size;
		AddApp(team, Pattern(size));
		BBitmap icon(BRect(0, 0, 31, 31), B_RGBA32);
		ASSERT_EQ(TrackerIcon(team, &icon), B_OK);
		desktop::Icon source = Pattern(size);
		for (int32 y : {0, 7, 31}) {
			for (int32 x : {0, 13, 31}) {
				// Nearest source pixel, rounded down. For x = 13, size 64 gives 26, size 16 gives
				// 6 and size 48 gives 19 (from 19.5). At x = 31 the result stays below size.
				int32 sx = x * size / 32, sy = y * size / 32;
				EXPECT_EQ(Bgra(icon, x, y), source.pixels[size_t(sy) * size + sx]);
			}
		}
	}
}

TEST_F(TrackerIconTest, TransparentPixelsGiveTheTransparentIndex)
{
	desktop::Icon icon;
	icon.width = icon.height = 32;
	// White with zero alpha: the alpha must decide, or these pixels would get the index for white.
	// Pixel 0 alone is opaque.
	icon.pixels.assign(32 * 32, 0x00ffffffu);
	icon.pixels[0] = 0xffff0000u;
	AddApp(kTeam, icon);
	BBitmap bitmap(BRect(0, 0, 31, 31), B_CMAP8);
	ASSERT_EQ(TrackerIcon(kTeam, &bitmap), B_OK);
	EXPECT_EQ(Index(bitmap, 0, 0), index_for_color({255, 0, 0, 255}));
	EXPECT_EQ(Index(bitmap, 1, 0), B_TRANSPARENT_MAGIC_CMAP8);
}

TEST_F(TrackerIconTest, NoIconLeavesTheBitmapUntouched)
{
	AddApp(kTeam, {}, false);
	// Two ways to have no icon: a known app without one, and a team the desktop has not heard of.
	for (team_id team : {kTeam, team_id(999)}) {
		SCOPED_TRACE(team);
		BBitmap icon(BRect(0, 0, 31, 31), B_RGBA32);
		// A recognisable fill, so that any byte written by the failing call shows up.
		std::memset(icon.Bits(), 0x5c, size_t(icon.BitsLength()));
		EXPECT_EQ(TrackerIcon(team, &icon), B_ENTRY_NOT_FOUND);
		const uint8* bits = static_cast<const uint8*>(icon.Bits());
		for (int32 i = 0; i < icon.BitsLength(); i++)
			ASSERT_EQ(bits[i], 0x5c);
	}
}

TEST_F(TrackerIconTest, QuitAppKeepsItsIcon)
{
	AddApp(kTeam);
	desktop::AppRecord record;
	// The ref is fetched while the app still runs, and is used after it has quit.
	ASSERT_TRUE(virt->GetApp(kTeam, &record));
	virt->QuitApp(kTeam);
	BNode node(&record.ref);
	BNodeInfo info(&node);
	BBitmap icon(BRect(0, 0, 31, 31), B_CMAP8);
	EXPECT_EQ(info.GetTrackerIcon(&icon, B_LARGE_ICON), B_OK);
}

TEST_F(TrackerIconTest, BadArgumentsGiveBadValue)
{
	AddApp(kTeam);
	BBitmap small(BRect(0, 0, 15, 15), B_CMAP8);
	BBitmap invalid(BRect(), B_CMAP8);
	EXPECT_EQ(TrackerIcon(kTeam, nullptr), B_BAD_VALUE);
	EXPECT_EQ(TrackerIcon(kTeam, &small), B_BAD_VALUE);
	EXPECT_EQ(TrackerIcon(kTeam, &invalid), B_BAD_VALUE);
	// The same 16 by 16 bitmap passes for the mini size, so its refusal above was about the size
	// asked for.
	EXPECT_EQ(TrackerIcon(kTeam, &small, B_MINI_ICON), B_OK);

	BBitmap icon(BRect(0, 0, 31, 31), B_CMAP8);
	BNode unset;
	EXPECT_EQ(unset.InitCheck(), B_NO_INIT);
	BNodeInfo ofUnset(&unset);
	EXPECT_NE(ofUnset.InitCheck(), B_OK);
	EXPECT_EQ(ofUnset.GetTrackerIcon(&icon, B_LARGE_ICON), B_BAD_VALUE);
	BNode fromNull(nullptr);
	EXPECT_EQ(fromNull.InitCheck(), B_BAD_VALUE);
	BNodeInfo empty;
	EXPECT_EQ(empty.GetTrackerIcon(&icon, B_LARGE_ICON), B_BAD_VALUE);
	BNodeInfo ofNull(nullptr);
	EXPECT_EQ(ofNull.GetTrackerIcon(&icon, B_LARGE_ICON), B_BAD_VALUE);
	// None of the failed calls above has drawn into the bitmap.
	EXPECT_EQ(Index(icon, 0, 0), B_TRANSPARENT_MAGIC_CMAP8);
}

TEST_F(TrackerIconTest, NoDesktopGivesEntryNotFound)
{
	AddApp(kTeam);
	desktop::Uninstall();
	BBitmap icon(BRect(0, 0, 31, 31), B_CMAP8);
	// The ref is built by hand, since there is no desktop left to ask for it.
	entry_ref ref(1, kTeam, "App");
	BNode node(&ref);
	BNodeInfo info(&node);
	EXPECT_EQ(info.GetTrackerIcon(&icon, B_LARGE_ICON), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(Index(icon, 0, 0), B_TRANSPARENT_MAGIC_CMAP8);
}
