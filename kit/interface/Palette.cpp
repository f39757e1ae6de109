// The system palette of B_CMAP8 bitmaps, and the nearest-colour look-up.
//
// Indices 0-215 are a 6 x 6 x 6 colour cube (levels 0, 51, ..., 255; index
// r * 36 + g * 6 + b), 216-247 a ramp of 32 greys that fall between the
// cube's levels (5, 13, ..., 253), 248-254 a few colours the cube lacks, and
// 255 (B_TRANSPARENT_MAGIC_CMAP8) is B_TRANSPARENT_COLOR with alpha 0. Every
// entry is distinct, so a palette colour maps back to its own index.
#include "GraphicsDefs.h"

namespace {

constexpr int32 kCubeLevels = 6;
constexpr int32 kCubeStep = 51;
constexpr int32 kCubeSize = kCubeLevels * kCubeLevels * kCubeLevels;   // 216
constexpr int32 kGreys = 32;
constexpr rgb_color kExtras[] = {
	{255, 128, 0, 255},     // orange
	{128, 64, 0, 255},      // brown
	{0, 128, 128, 255},     // teal
	{128, 0, 128, 255},     // purple
	{255, 192, 203, 255},   // pink
	{135, 206, 235, 255},   // sky blue
	{48, 96, 192, 255},     // the virtual desktop's default icon blue
};
static_assert(kCubeSize + kGreys + sizeof(kExtras) / sizeof(kExtras[0]) == 255);

int32 Square(int32 v)
{
	return v * v;
}

int32 Distance(const rgb_color& a, int32 r, int32 g, int32 b)
{
	return Square(a.red - r) + Square(a.green - g) + Square(a.blue - b);
}

int32 CubeLevel(int32 v)
{
	return (v + kCubeStep / 2) / kCubeStep;
}

// The nearest opaque entry: the cube's nearest point is found per channel
// (the cube is a separable grid), then the few entries outside it are
// scanned. Ties go to the lower index.
uint8 Nearest(const color_map& map, int32 r, int32 g, int32 b)
{
	int32 best = CubeLevel(r) * 36 + CubeLevel(g) * 6 + CubeLevel(b);
	int32 bestDistance = Distance(map.color_list[best], r, g, b);
	for (int32 i = kCubeSize; i < B_TRANSPARENT_MAGIC_CMAP8; i++) {
		int32 distance = Distance(map.color_list[i], r, g, b);
		if (distance < bestDistance) {
			best = i;
			bestDistance = distance;
		}
	}
	return uint8(best);
}

void FillColours(color_map& map)
{
	int32 index = 0;
	for (int32 r = 0; r < kCubeLevels; r++) {
		for (int32 g = 0; g < kCubeLevels; g++) {
			for (int32 b = 0; b < kCubeLevels; b++) {
				map.color_list[index++] = {uint8(r * kCubeStep), uint8(g * kCubeStep),
					uint8(b * kCubeStep), 255};
			}
		}
	}
	for (int32 i = 0; i < kGreys; i++) {
		uint8 v = uint8(8 * i + 5);
		map.color_list[index++] = {v, v, v, 255};
	}
	for (const rgb_color& extra : kExtras)
		map.color_list[index++] = extra;
	map.color_list[B_TRANSPARENT_MAGIC_CMAP8] = B_TRANSPARENT_COLOR;
}

// Each 15-bit colour is looked up by the centre of what it stands for.
void FillIndexMap(color_map& map)
{
	for (int32 i = 0; i < 32768; i++) {
		int32 r5 = (i >> 10) & 31, g5 = (i >> 5) & 31, b5 = i & 31;
		map.index_map[i] = Nearest(map, r5 << 3 | r5 >> 2, g5 << 3 | g5 >> 2, b5 << 3 | b5 >> 2);
	}
}

const color_map& Palette()
{
	// A function-local static: built once, safely, on first use from any thread.
	static const color_map map = [] {
		color_map built{};
		FillColours(built);
		FillIndexMap(built);
		return built;
	}();
	return map;
}

}  // namespace

const color_map* system_colors()
{
	return &Palette();
}

uint8 index_for_color(rgb_color color)
{
	if (color.alpha < 128)
		return B_TRANSPARENT_MAGIC_CMAP8;
	return Nearest(Palette(), color.red, color.green, color.blue);
}
