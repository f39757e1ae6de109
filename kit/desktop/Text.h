// Text as other programs write it for the desktops to read: resource
// lines, theme indexes, desktop settings, and the titles and class names
// other clients give their windows (X properties, Wayland toplevels).
//
// Everything here is pure and takes any bytes at all: the result is always
// sound, clean UTF-8 where that is promised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace desktop {

// `text` without the spaces, tabs and carriage returns at either end.
std::string Trim(const std::string& text);

// The names in order, separated by ", ", for a message ("a, b, c").
std::string JoinNames(const std::vector<std::string>& names);

// Longest title kept, in bytes of UTF-8; longer ones are cut at a character.
const size_t kMaxTitleBytes = 1024;

// UTF-8 as the kit wants it: invalid sequences (overlong forms, surrogates,
// stray continuation bytes, truncated sequences) become U+FFFD, control
// characters become spaces, the text stops at the first NUL and is cut to at
// most `maxBytes` bytes on a character boundary.
std::string CleanUtf8(const uint8_t* data, size_t length, size_t maxBytes = kMaxTitleBytes);
// ISO 8859-1 (X's type STRING) as clean UTF-8.
std::string Latin1ToUtf8(const uint8_t* data, size_t length, size_t maxBytes = kMaxTitleBytes);

// An application signature from a window class or app id:
// "application/x-vnd." and the name, lower case, with only letters, digits,
// '.', '-' and '_' kept; empty when nothing is left.
std::string SignatureFromClass(const std::string& className);

}  // namespace desktop
