// Cleaning the text other clients hand the desktops (titles, classes, app
// ids): every hostile shape of bytes gets clean UTF-8 within its limit.
#include "Text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The limit defaults to kMaxTitleBytes, so a case that gives no limit of its own runs under the
// one for titles.
std::string Clean(const std::string& bytes, size_t max = desktop::kMaxTitleBytes)
{
	// The size travels beside the pointer, so bytes after an embedded NUL do reach CleanUtf8. The
	// "stops at NUL" case depends on it.
	return desktop::CleanUtf8(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), max);
}

// A bad sequence is replaced byte by byte, not as a whole: the surrogate ed a0 80 gives three
// U+FFFD (ef bf bd), one for each byte.
TEST(CleanUtf8, TitlesComeOutAsValidUtf8)
{
	struct Case {
		const char* what;
		std::string in;
		std::string out;
	} cases[] = {
		{"plain", "xterm", "xterm"},
		{"accented", "caf\xc3\xa9", "caf\xc3\xa9"},
		{"four bytes", "\xf0\x9f\x98\x80!", "\xf0\x9f\x98\x80!"},
		{"stray continuation", "a\x80" "b", "a\xef\xbf\xbd" "b"},
		{"overlong slash", "\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},
		{"surrogate", "\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
		{"beyond U+10FFFF", "\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
		{"truncated at end", "ab\xe2\x82", "ab\xef\xbf\xbd\xef\xbf\xbd"},
		{"stops at NUL", std::string("one\0two", 7), "one"},
		{"controls become spaces", "a\tb\nc\x1b", "a b c "},
		{"lead byte 0xff", "\xff", "\xef\xbf\xbd"},
		{"empty", "", ""},
	};
	for (const Case& c : cases)
		EXPECT_EQ(Clean(c.in), c.out) << c.what;
}

TEST(CleanUtf8, LongTitlesAreCutOnACharacterBoundary)
{
	std::string euros;
	for (int i = 0; i < 1000000; i++)
		euros += "\xe2\x82\xac";   // three bytes each
	// Ten bytes hold three whole euro signs, 9 bytes. A fourth would need 12, so the last byte of
	// the limit stays unused.
	std::string out = Clean(euros, 10);
	EXPECT_EQ(out, "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac");
	EXPECT_LE(Clean(euros).size(), desktop::kMaxTitleBytes);
	EXPECT_EQ(Clean(euros).size() % 3, 0u);
}

TEST(Latin1, BecomesUtf8)
{
	const uint8_t bytes[] = {'c', 'a', 'f', 0xe9, 0x01};
	// 0xe9 grows to the two bytes c3 a9, and the control byte 0x01 becomes a space, as in
	// CleanUtf8.
	EXPECT_EQ(desktop::Latin1ToUtf8(bytes, sizeof(bytes)), "caf\xc3\xa9 ");
}

TEST(Signature, KeepsOnlyWhatAMimeTypeMayHold)
{
	EXPECT_EQ(desktop::SignatureFromClass("XTerm"), "application/x-vnd.xterm");
	EXPECT_EQ(desktop::SignatureFromClass("Foo Bar/../x"), "application/x-vnd.foobar..x");
	// When no character survives, the result is empty, not the bare "application/x-vnd." prefix.
	EXPECT_EQ(desktop::SignatureFromClass("\xc3\xa9/ "), "");
	EXPECT_LT(desktop::SignatureFromClass(std::string(100000, 'a')).size(), 256u);
}

}  // namespace
