// What every decoded text must be, whatever went in: checked by the fuzz
// targets so that a wrong answer fails as loudly as a crash.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzcheck {

[[noreturn]] inline void Fail(const char* what, const std::string& text)
{
	fprintf(stderr, "fuzz check failed: %s (%zu bytes)\n", what, text.size());
	abort();
}

// Well-formed UTF-8 (shortest forms, no surrogates, at most U+10FFFF) with no
// C0 or C1 control character and no NUL.
inline bool CleanText(const std::string& text)
{
	const auto* s = reinterpret_cast<const unsigned char*>(text.data());
	size_t n = text.size();
	for (size_t i = 0; i < n;) {
		unsigned char lead = s[i];
		uint32_t c;
		size_t extra;
		if (lead < 0x80) {
			c = lead;
			extra = 0;
		} else if ((lead & 0xe0) == 0xc0) {
			c = lead & 0x1f;
			extra = 1;
		} else if ((lead & 0xf0) == 0xe0) {
			c = lead & 0x0f;
			extra = 2;
		} else if ((lead & 0xf8) == 0xf0) {
			c = lead & 0x07;
			extra = 3;
		} else {
			return false;
		}
		if (i + extra >= n && extra > 0)
			return false;
		for (size_t k = 1; k <= extra; k++) {
			if ((s[i + k] & 0xc0) != 0x80)
				return false;
			c = (c << 6) | (s[i + k] & 0x3f);
		}
		static const uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
		if (c < kMinimum[extra] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
			return false;
		if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0))
			return false;
		i += extra + 1;
	}
	return true;
}

}  // namespace fuzzcheck
