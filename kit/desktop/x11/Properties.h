// Decoding of window properties that other X clients set.
//
// Everything here is pure: it takes the bytes a property held and returns a
// sound value, whatever those bytes are. Nothing here talks to X, so the
// hostile cases are tested without a server.
#pragma once

#include "Desktop.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace x11 {

// Longest title kept, in bytes of UTF-8; longer ones are cut at a character.
const size_t kMaxTitleBytes = 1024;
// An icon side beyond this is refused, whatever the property claims.
const int32_t kMaxIconSide = 1024;

// UTF-8 as the kit wants it: invalid sequences (overlong forms, surrogates,
// stray continuation bytes, truncated sequences) become U+FFFD, control
// characters become spaces, the text stops at the first NUL and is cut to at
// most `maxBytes` bytes on a character boundary.
std::string CleanUtf8(const uint8_t* data, size_t length, size_t maxBytes = kMaxTitleBytes);
// ISO 8859-1 (the type STRING) as clean UTF-8.
std::string Latin1ToUtf8(const uint8_t* data, size_t length, size_t maxBytes = kMaxTitleBytes);

// WM_CLASS: two NUL-terminated strings, instance then class. Missing or
// unterminated parts come back empty or cut at the data's end.
void ParseWmClass(const uint8_t* data, size_t length, std::string* instance,
	std::string* className);

// An application signature from a window class: "application/x-vnd." and
// the class, lower case, with only letters, digits, '.', '-' and '_' kept;
// empty when nothing is left.
std::string SignatureFromClass(const std::string& className);

// _NET_WM_ICON: picks the image nearest to `size` (the smallest at least that
// big, else the largest) among well-formed entries and scales it to `size` x
// `size` (area average down, nearest up), straight alpha. Entries whose width
// or height is 0, beyond kMaxIconSide, or whose pixels run past the data end
// the walk; what came before them still counts. False when none is usable.
bool BestIcon(const uint32_t* data, size_t count, int32_t size, desktop::Icon* icon);

// Scales a straight-alpha image to size x size (area average when shrinking,
// nearest neighbour when growing), keeping the aspect ratio centred.
desktop::Icon ScaleIcon(const uint32_t* pixels, int32_t width, int32_t height, int32_t size);

}  // namespace x11
