// BFont: the desktop's one text font.
#include "Font.h"

#include "Painter.h"

#include <cstring>

// Measures text through the kit's shared text engine, at the size taken from it on construction.
BFont::BFont() : size(kit::TextSize()) {}

float BFont::Size() const
{
	return size;
}

float BFont::StringWidth(const char* text) const
{
	return text != NULL ? kit::TextWidth(text, strlen(text)) : 0;
}

float BFont::StringWidth(const char* text, int32 length) const
{
	if (text == NULL || length <= 0)
		return 0;
	// Stops at a terminator that comes before length.
	return kit::TextWidth(text, strnlen(text, (size_t)length));
}
