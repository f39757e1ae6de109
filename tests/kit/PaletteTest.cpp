// The system palette and the nearest-colour look-up of B_CMAP8.
#include "GraphicsDefs.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// Checks the palette against a brute-force reference: Scan walks entries 0 to 254 and Distance
// ranks them by squared RGB difference, ignoring alpha. Colours are looked up through
// index_for_color or the map's own 15-bit index table, and the two have to agree. Entry 255 is the
// clear one, so the scan leaves it out.
int32 Distance(rgb_color a, rgb_color b)
{
	// The channels promote to int before the subtraction, so a difference may be negative. The
	// largest sum, 3 * 255 * 255 = 195075, fits easily.
	auto sq = [](int32 v) { return v * v; };
	return sq(a.red - b.red) + sq(a.green - b.green) + sq(a.blue - b.blue);
}

// The reference: a plain scan of every opaque entry.
uint8 Scan(rgb_color c)
{
	const color_map* map = system_colors();
	int32 best = 0;
	for (int32 i = 1; i < 255; i++) {
		// Strictly less, so the lowest index wins a tie.
		if (Distance(map->color_list[i], c) < Distance(map->color_list[best], c))
			best = i;
	}
	return uint8(best);
}

}  // namespace

TEST(Palette, TransparentIndexIsTheOnlyClearEntry)
{
	const color_map* map = system_colors();
	EXPECT_EQ(map->color_list[B_TRANSPARENT_MAGIC_CMAP8].alpha, 0);
	EXPECT_EQ(map->color_list[B_TRANSPARENT_MAGIC_CMAP8], B_TRANSPARENT_COLOR);
	for (int32 i = 0; i < 255; i++)
		EXPECT_EQ(map->color_list[i].alpha, 255) << i;
}

TEST(Palette, HasBlackWhitePrimariesAndDistinctEntries)
{
	const color_map* map = system_colors();
	std::set<std::tuple<int, int, int>> seen;
	for (int32 i = 0; i < 255; i++) {
		rgb_color c = map->color_list[i];
		// A repeated colour would also make it impossible for both entries to map back to
		// themselves.
		EXPECT_TRUE(seen.insert({c.red, c.green, c.blue}).second) << "duplicate " << i;
	}
	for (rgb_color c : {rgb_color{0, 0, 0, 255}, rgb_color{255, 255, 255, 255},
			 rgb_color{255, 0, 0, 255}, rgb_color{0, 255, 0, 255}, rgb_color{0, 0, 255, 255}})
		EXPECT_EQ(map->color_list[index_for_color(c)], c);
}

TEST(Palette, EveryEntryMapsBackToItself)
{
	const color_map* map = system_colors();
	for (int32 i = 0; i < 255; i++)
		EXPECT_EQ(index_for_color(map->color_list[i]), i);
}

TEST(Palette, LowAlphaGivesTheTransparentIndex)
{
	struct Case { uint8 alpha; bool transparent; } cases[] = {
		{0, true}, {1, true}, {127, true}, {128, false}, {200, false}, {255, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(int(c.alpha));
		// White has an opaque entry of its own, so only the alpha can bring about the transparent
		// index; the cut lies between 127 and 128.
		uint8 index = index_for_color({255, 255, 255, c.alpha});
		EXPECT_EQ(index == B_TRANSPARENT_MAGIC_CMAP8, c.transparent);
	}
}

TEST(Palette, NearestMatchesAFullScan)
{
	// These steps sample 37 * 24 * 20 = 17760 colours, which keeps a full scan for each one
	// affordable.
	for (int32 r = 0; r < 256; r += 7) {
		for (int32 g = 0; g < 256; g += 11) {
			for (int32 b = 0; b < 256; b += 13) {
				rgb_color c = {uint8(r), uint8(g), uint8(b), 255};
				uint8 index = index_for_color(c);
				ASSERT_NE(index, B_TRANSPARENT_MAGIC_CMAP8);
				// Distances are compared rather than indexes, so either of two equally near
				// entries passes.
				ASSERT_EQ(Distance(system_colors()->color_list[index], c),
					Distance(system_colors()->color_list[Scan(c)], c))
					<< r << "," << g << "," << b;
			}
		}
	}
}

TEST(Palette, IndexMapGivesTheNearestFor15BitColours)
{
	const color_map* map = system_colors();
	for (int32 i = 0; i < 32768; i += 37) {
		// Five bits a channel, red on top. Repeating the high bits widens them to eight: 16 gives
		// 128 | 4 = 132 and 31 gives 248 | 7 = 255, so full intensity stays full.
		int32 r5 = i >> 10, g5 = (i >> 5) & 31, b5 = i & 31;
		rgb_color c = {uint8(r5 << 3 | r5 >> 2), uint8(g5 << 3 | g5 >> 2),
			uint8(b5 << 3 | b5 >> 2), 255};
		EXPECT_EQ(map->index_map[i], index_for_color(c)) << i;
	}
	EXPECT_EQ(map->color_list[map->index_map[0x7fff]], (rgb_color{255, 255, 255, 255}));
	EXPECT_EQ(map->color_list[map->index_map[0]], (rgb_color{0, 0, 0, 255}));
}

// Built once: every thread sees the same, fully built table.
TEST(Palette, BuiltOnceAcrossThreads)
{
	std::vector<const color_map*> seen(8);
	std::vector<std::thread> threads;
	for (auto& s : seen)
		threads.emplace_back([&s] { s = system_colors(); });
	for (auto& t : threads)
		t.join();
	for (const color_map* s : seen) {
		EXPECT_EQ(s, system_colors());
		EXPECT_EQ(s->color_list[255].alpha, 0);
	}
}
