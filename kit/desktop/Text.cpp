// Text as other programs write it (see Text.h).
#include "Text.h"

#include <cctype>

namespace desktop {

// Trims, joins and cleans text from other programs. CleanUtf8 and Latin1ToUtf8 share one path:
// each code point goes to AppendClean, which blanks controls, encodes through AppendUtf8 and
// enforces the byte limit. They differ in the reading: NextCodePoint decodes UTF-8, while a
// Latin-1 byte already is its code point.
std::string Trim(const std::string& text)
{
	size_t begin = text.find_first_not_of(" \t\r");
	// Empty or all blank; substr would throw on npos.
	if (begin == std::string::npos)
		return std::string();
	size_t end = text.find_last_not_of(" \t\r");
	return text.substr(begin, end - begin + 1);
}

std::string JoinNames(const std::vector<std::string>& names)
{
	std::string list;
	for (const std::string& name : names)
		list += (list.empty() ? "" : ", ") + name;
	return list;
}

namespace {

void AppendUtf8(std::string* out, uint32_t c)
{
	if (c < 0x80) {
		*out += char(c);
	} else if (c < 0x800) {
		*out += char(0xc0 | (c >> 6));
		*out += char(0x80 | (c & 0x3f));
	} else if (c < 0x10000) {
		*out += char(0xe0 | (c >> 12));
		*out += char(0x80 | ((c >> 6) & 0x3f));
		*out += char(0x80 | (c & 0x3f));
	} else {
		*out += char(0xf0 | (c >> 18));
		*out += char(0x80 | ((c >> 12) & 0x3f));
		*out += char(0x80 | ((c >> 6) & 0x3f));
		*out += char(0x80 | (c & 0x3f));
	}
}

const uint32_t kReplacement = 0xfffd;

// Decodes one code point at data[*at]; advances past it. Invalid input
// yields U+FFFD and advances one byte.
uint32_t NextCodePoint(const uint8_t* data, size_t length, size_t* at)
{
	uint8_t lead = data[*at];
	int extra;
	uint32_t c;
	uint32_t minimum;
	if (lead < 0x80) {
		(*at)++;
		return lead;
	} else if ((lead & 0xe0) == 0xc0) {
		extra = 1;
		c = lead & 0x1f;
		minimum = 0x80;
	} else if ((lead & 0xf0) == 0xe0) {
		extra = 2;
		c = lead & 0x0f;
		minimum = 0x800;
	} else if ((lead & 0xf8) == 0xf0) {
		extra = 3;
		c = lead & 0x07;
		minimum = 0x10000;
	} else {
		(*at)++;
		return kReplacement;
	}
	// The last continuation byte sits at *at + extra, so that index must be below length before
	// the loop reads it.
	if (*at + extra >= length) {
		(*at)++;
		return kReplacement;
	}
	for (int i = 1; i <= extra; i++) {
		uint8_t next = data[*at + i];
		if ((next & 0xc0) != 0x80) {
			(*at)++;
			return kReplacement;
		}
		// Each continuation byte adds six bits: C3 A9 gives 0x03, then 0xc0 | 0x29 = 0xe9.
		c = (c << 6) | (next & 0x3f);
	}
	// The minimum catches overlong forms: C0 80 decodes to 0, below 0x80. Only the lead is
	// skipped, so the stray 80 then yields a second U+FFFD.
	if (c < minimum || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) {
		(*at)++;
		return kReplacement;
	}
	*at += extra + 1;
	return c;
}

// Appends code point c if it fits in maxBytes; false when it did not.
bool AppendClean(std::string* out, uint32_t c, size_t maxBytes)
{
	if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0))
		c = ' ';
	std::string piece;
	AppendUtf8(&piece, c);
	// Measured whole before appending, so no character is split: with 3 bytes held and a limit of
	// 4, a two-byte character is refused and the caller stops.
	if (out->size() + piece.size() > maxBytes)
		return false;
	*out += piece;
	return true;
}

}  // namespace

std::string CleanUtf8(const uint8_t* data, size_t length, size_t maxBytes)
{
	std::string out;
	if (data == nullptr)
		return out;
	size_t at = 0;
	while (at < length && data[at] != 0) {
		uint32_t c = NextCodePoint(data, length, &at);
		if (!AppendClean(&out, c, maxBytes))
			break;
	}
	return out;
}

std::string Latin1ToUtf8(const uint8_t* data, size_t length, size_t maxBytes)
{
	std::string out;
	if (data == nullptr)
		return out;
	for (size_t at = 0; at < length && data[at] != 0; at++) {
		if (!AppendClean(&out, data[at], maxBytes))
			break;
	}
	return out;
}

std::string SignatureFromClass(const std::string& className)
{
	std::string kept;
	for (char c : className) {
		// A negative char passed to isalnum or tolower would be undefined behaviour.
		unsigned char u = (unsigned char)c;
		if (std::isalnum(u) || c == '.' || c == '-' || c == '_')
			kept += char(std::tolower(u));
		// The cap counts kept characters only, not dropped ones or the prefix.
		if (kept.size() >= 200)
			break;
	}
	if (kept.empty())
		return std::string();
	return "application/x-vnd." + kept;
}

}  // namespace desktop
