// The one text font of the desktop: string views draw with it and
// StringWidth measures with it, so measured and drawn widths agree.
#pragma once

#include "SupportDefs.h"

// Where a text too wide for its room is cut and given an ellipsis.
enum : uint32 {
	B_TRUNCATE_END = 0,
	B_TRUNCATE_BEGINNING = 1,
	B_TRUNCATE_MIDDLE = 2,
	B_NO_TRUNCATION = ~(uint32)0,
};

struct font_height {
	float ascent;
	float descent;
	float leading;
};

class BFont {
public:
	BFont();
	float Size() const;
	float StringWidth(const char* text) const;
	float StringWidth(const char* text, int32 length) const;

private:
	float size;
};
