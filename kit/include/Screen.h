// A screen of the desktop.
#pragma once

#include "Rect.h"

struct screen_id { int32 id; };
static constexpr screen_id B_MAIN_SCREEN_ID = {0};

class BScreen {
public:
	explicit BScreen(screen_id id = B_MAIN_SCREEN_ID);
	bool IsValid() const;
	// In screen coordinates, inclusive edges, in the kit's pixels (on a HiDPI
	// screen a kit pixel is several of the screen's: see Desktop::Scale).
	BRect Frame() const;

private:
	BRect frame;
};
