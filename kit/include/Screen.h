// A screen of the desktop.
#pragma once

#include "Rect.h"

struct screen_id { int32 id; };
static constexpr screen_id B_MAIN_SCREEN_ID = {0};

class BScreen {
public:
	explicit BScreen(screen_id id = B_MAIN_SCREEN_ID);
	bool IsValid() const;
	BRect Frame() const;   // in screen coordinates, inclusive edges

private:
	BRect frame;
};
