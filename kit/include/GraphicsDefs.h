// Colours, colour spaces and drawing modes.
#pragma once

#include "SupportDefs.h"

struct rgb_color {
	uint8 red;
	uint8 green;
	uint8 blue;
	uint8 alpha;

	bool operator==(const rgb_color& o) const {
		return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
	}
	bool operator!=(const rgb_color& o) const { return !(*this == o); }
};

enum color_space {
	B_NO_COLOR_SPACE = 0x0000,
	B_CMAP8 = 0x0004,     // 8-bit index into the system palette
	B_RGB32 = 0x0008,     // B, G, R, unused in memory; drawn opaque
	B_RGBA32 = 0x2008,    // B, G, R, A in memory; straight (not premultiplied) alpha
};

enum drawing_mode {
	B_OP_COPY = 0,
	B_OP_OVER = 1,
	B_OP_ALPHA = 10,
};

// The palette index that B_CMAP8 bitmaps use for "no pixel here".
enum : uint8 { B_TRANSPARENT_MAGIC_CMAP8 = 0xff };

// The 256-colour system palette; index B_TRANSPARENT_MAGIC_CMAP8 is transparent.
struct color_map {
	rgb_color color_list[256];
	uint8 index_map[32768];   // 5 bits per channel, r << 10 | g << 5 | b
};
const color_map* system_colors();
uint8 index_for_color(rgb_color color);   // nearest palette entry; low alpha gives the transparent index

static constexpr rgb_color B_TRANSPARENT_COLOR = {0x77, 0x74, 0x77, 0x00};
