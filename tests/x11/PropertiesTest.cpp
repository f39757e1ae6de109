// Decoding what other clients put in their window properties: every hostile
// shape of class, icon, state and list gets a sound value. (Titles are
// cleaned by the shared text code, tests/kit/TextTest.cpp.)
#include "Properties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// WM_CLASS is two strings, instance then class, each meant to end in NUL. The cases cover a
// missing last NUL, a missing second string, an empty first string and no bytes.
TEST(WmClass, MalformedPartsComeBackEmptyOrCut)
{
	// The explicit lengths carry the NULs into the strings, which a plain literal would cut at the
	// first one: "xterm\0XTerm\0" is 5 + 1 + 5 + 1 = 12 bytes.
	struct Case {
		std::string bytes;
		std::string instance, className;
	} cases[] = {
		{std::string("xterm\0XTerm\0", 12), "xterm", "XTerm"},
		{std::string("xterm\0XTerm", 11), "xterm", "XTerm"},
		{"lonely", "lonely", ""},
		{std::string("\0Class\0", 7), "", "Class"},
		{"", "", ""},
	};
	for (const Case& c : cases) {
		// Both outputs start as "junk", so a parser that leaves a missing part untouched fails
		// instead of passing on an empty string.
		std::string instance = "junk", className = "junk";
		x11::ParseWmClass(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(),
			&instance, &className);
		EXPECT_EQ(instance, c.instance);
		EXPECT_EQ(className, c.className);
	}
}

// An icon property of entries (width, height, colour).
std::vector<uint32_t> IconData(const std::vector<std::vector<uint32_t>>& entries)
{
	std::vector<uint32_t> data;
	for (const auto& e : entries) {
		data.push_back(e[0]);
		data.push_back(e[1]);
		// The first factor is widened before the multiplication. An entry {16, 16, c} becomes 2 +
		// 256 = 258 values: the two sides, then the pixels.
		data.insert(data.end(), size_t(e[0]) * e[1], e[2]);
	}
	return data;
}

TEST(BestIcon, PicksTheNearestSizeAndScalesTo32)
{
	// Each entry has a colour of its own, so the colour of the result tells which entry was
	// picked. In "smallest bigger" the 48 must win over both the 16 and the 128, though the 128
	// comes before it.
	struct Case {
		const char* what;
		std::vector<std::vector<uint32_t>> entries;
		uint32_t colour;
	} cases[] = {
		{"exact", {{16, 16, 0xff0000ff}, {32, 32, 0xff00ff00}, {64, 64, 0xffff0000}}, 0xff00ff00},
		{"smallest bigger", {{16, 16, 0xff0000ff}, {128, 128, 0xffff0000}, {48, 48, 0xff00ff00}},
			0xff00ff00},
		{"largest when all smaller", {{16, 16, 0xff0000ff}, {24, 24, 0xff00ff00}}, 0xff00ff00},
		{"one", {{7, 7, 0x80102030}}, 0x80102030},
	};
	for (const Case& c : cases) {
		std::vector<uint32_t> data = IconData(c.entries);
		desktop::Icon icon;
		ASSERT_TRUE(x11::BestIcon(data.data(), data.size(), 32, &icon)) << c.what;
		ASSERT_EQ(icon.width, 32);
		ASSERT_EQ(icon.height, 32);
		ASSERT_EQ(icon.pixels.size(), 32u * 32u);
		// The first and last pixels are both checked because a square source must fill the square,
		// with no clear margin. The half-transparent case must come through the scaling with its
		// colour and alpha unchanged.
		EXPECT_EQ(icon.pixels[0], c.colour) << c.what;
		EXPECT_EQ(icon.pixels[32 * 32 - 1], c.colour) << c.what;
	}
}

TEST(BestIcon, MalformedEntriesAreRefused)
{
	// "pixels missing" claims 32 * 32 = 1024 pixels and brings two. In "product overflows" the
	// product is 2^32, which is 0 in 32 bits, so a check on the wrapped product would find enough
	// pixels.
	struct Case {
		const char* what;
		std::vector<uint32_t> data;
	} cases[] = {
		{"empty", {}},
		{"header only", {32}},
		{"zero width", {0, 32}},
		{"pixels missing", {32, 32, 0xffffffff, 0xffffffff}},
		// width * height wraps to a small number in 32 bits
		{"product overflows", {0x10000, 0x10000, 0xffffffff}},
		{"huge side", {0x7fffffff, 1, 0xffffffff}},
	};
	for (const Case& c : cases) {
		desktop::Icon icon;
		EXPECT_FALSE(x11::BestIcon(c.data.data(), c.data.size(), 32, &icon)) << c.what;
	}
}

TEST(BestIcon, AGoodEntryBeforeABadOneStillCounts)
{
	std::vector<uint32_t> data = IconData({{16, 16, 0xff123456}});
	// A second entry that claims both sides as 0xffffffff and brings three pixels. It must end the
	// reading without costing the entry already found.
	data.insert(data.end(), {0xffffffff, 0xffffffff, 1, 2, 3});
	desktop::Icon icon;
	ASSERT_TRUE(x11::BestIcon(data.data(), data.size(), 32, &icon));
	EXPECT_EQ(icon.pixels[100], 0xff123456u);
}

TEST(ScaleIcon, KeepsTheAspectAndAveragesWithAlpha)
{
	// 64 x 32, left half opaque red, right half transparent.
	std::vector<uint32_t> pixels(64 * 32);
	// The transparent half still carries green in its colour bytes, so the check at column 20
	// looks at the alpha byte alone.
	for (int y = 0; y < 32; y++)
		for (int x = 0; x < 64; x++)
			pixels[y * 64 + x] = x < 32 ? 0xffff0000 : 0x0000ff00;
	// The longer side sets the scale: 64 to 32 halves both, giving 32 x 16, and (32 - 16) / 2 = 8
	// rows are left above and below. Column 5 comes from the red half; column 20, from source
	// columns 40 and 41, from the transparent one.
	desktop::Icon icon = x11::ScaleIcon(pixels.data(), 64, 32, 32);
	// 32 x 16 centred: rows 0..7 and 24..31 stay clear.
	EXPECT_EQ(icon.pixels[0 * 32 + 5], 0u);
	EXPECT_EQ(icon.pixels[8 * 32 + 5], 0xffff0000u);
	EXPECT_EQ(icon.pixels[8 * 32 + 20] >> 24, 0u);
	EXPECT_EQ(icon.pixels[31 * 32 + 5], 0u);
}

// Atom numbers as a server might hand them out.
const x11::StateAtoms kStates{301, 302, 303};
// The numbers differ from those in kStates, and the tests use values such as 999 for atoms in
// neither table.
const std::vector<x11::TypeAtom> kTypes = {
	{401, desktop::WindowKind::kNormal}, {402, desktop::WindowKind::kDialog},
	{403, desktop::WindowKind::kMenu}, {404, desktop::WindowKind::kDock},
};

TEST(NetWmState, OnlyTheNamedAtomsSetFlags)
{
	// Each flag depends only on whether its atom is somewhere in the list: order, repeats and
	// strangers in between change nothing.
	struct Case {
		const char* what;
		std::vector<uint32_t> atoms;
		bool hidden, fullScreen, skipTaskbar;
	} cases[] = {
		{"none", {}, false, false, false},
		{"hidden", {301}, true, false, false},
		{"all three among others", {7, 303, 999, 302, 301}, true, true, true},
		{"repeated", {302, 302, 302}, false, true, false},
		{"unknown atoms only", {1, 2, 0xffffffff}, false, false, false},
	};
	for (const Case& c : cases) {
		x11::WindowState state = x11::ParseNetWmState(c.atoms.data(), c.atoms.size(), kStates);
		EXPECT_EQ(state.hidden, c.hidden) << c.what;
		EXPECT_EQ(state.fullScreen, c.fullScreen) << c.what;
		EXPECT_EQ(state.skipTaskbar, c.skipTaskbar) << c.what;
	}
}

TEST(NetWmState, NoneNeverMatchesAnAtomTheServerLacks)
{
	// An atom the server did not intern is 0; a 0 in the list is not it.
	x11::StateAtoms missing{0, 302, 0};
	std::vector<uint32_t> atoms = {0, 0};
	x11::WindowState state = x11::ParseNetWmState(atoms.data(), atoms.size(), missing);
	EXPECT_FALSE(state.hidden);
	EXPECT_FALSE(state.skipTaskbar);
}

TEST(WindowType, TheFirstKnownTypeWins)
{
	// The transient hint decides only when the list has no known type. In {999, 403, 401} the
	// stranger is skipped and 403 wins by coming before 401; a lone 401 stays normal even for a
	// transient window.
	struct Case {
		const char* what;
		std::vector<uint32_t> atoms;
		bool transient;
		desktop::WindowKind code;
	} cases[] = {
		{"no type", {}, false, desktop::WindowKind::kNormal},
		{"no type, transient", {}, true, desktop::WindowKind::kDialog},
		{"dialog", {402}, false, desktop::WindowKind::kDialog},
		{"unknown first, then menu", {999, 403, 401}, false, desktop::WindowKind::kMenu},
		{"only unknown, transient", {999, 998}, true, desktop::WindowKind::kDialog},
		{"normal beats transient", {401}, true, desktop::WindowKind::kNormal},
		{"zeros skipped", {0, 0, 404}, false, desktop::WindowKind::kDock},
	};
	for (const Case& c : cases)
		EXPECT_EQ(x11::ParseWindowType(c.atoms.data(), c.atoms.size(), kTypes, c.transient),
			c.code) << c.what;
}

TEST(WmState, OnlyTheThreeStatesCount)
{
	// -1 stands for no usable state. Only the first value is read, so {3, 77} is 3, and it is
	// compared whole: 0x101 must not pass for 1 by its low byte.
	struct Case {
		std::vector<uint32_t> longs;
		int32_t state;
	} cases[] = {
		{{}, -1}, {{0}, 0}, {{1, 0}, 1}, {{3, 77}, 3}, {{2}, -1}, {{0x101}, -1},
		{{0xffffffff}, -1},
	};
	for (const Case& c : cases)
		EXPECT_EQ(x11::ParseWmState(c.longs.data(), c.longs.size()), c.state)
			<< (c.longs.empty() ? 0u : c.longs[0]);
}

TEST(WindowList, DropsNoneOurOwnAndRepeatsInOrder)
{
	// With 42 as our own window, the 0 and the 42 go, the second 5 and second 9 go as repeats, and
	// 5, 9, 7 stay in the order of their first appearance.
	std::vector<uint32_t> longs = {5, 0, 9, 5, 42, 9, 7};
	EXPECT_EQ(x11::ParseWindowList(longs.data(), longs.size(), 42),
		(std::vector<uint32_t>{5, 9, 7}));
	// An empty list may come with a null pointer, which must not be read.
	EXPECT_TRUE(x11::ParseWindowList(nullptr, 0, 0).empty());
}

TEST(ClaimedProcess, OnlyAPlausiblePidOfThisMachine)
{
	const std::string host = "box";
	// The explicit length 4 keeps the NUL in the string, as some clients include it in the
	// property. The comparison must allow for that NUL and still refuse "bo" for "box".
	std::string same = "box", sameWithNul("box\0", 4), other = "elsewhere", prefix = "bo";
	// A pid means something only on the machine that gave it, so 0, for no claim, comes back
	// unless the machine is named and is this host. The upper limit itself, 4194304, is still
	// accepted; one more is not.
	struct Case {
		const char* what;
		std::vector<uint32_t> longs;
		const std::string* machine;
		int32_t pid;
	} cases[] = {
		{"no machine named", {1234}, nullptr, 0},
		{"this machine", {1234}, &same, 1234},
		{"this machine, NUL-terminated", {1234}, &sameWithNul, 1234},
		{"another machine", {1234}, &other, 0},
		{"a prefix of the host", {1234}, &prefix, 0},
		{"empty property", {}, &same, 0},
		{"zero", {0}, &same, 0},
		{"negative as signed", {0xffffffff}, &same, 0},
		{"beyond the kernel's ceiling", {4194305}, &same, 0},
		{"the kernel's ceiling", {4194304}, &same, 4194304},
	};
	for (const Case& c : cases)
		EXPECT_EQ(x11::ClaimedProcess(c.longs.data(), c.longs.size(), c.machine, host), c.pid)
			<< c.what;
}

TEST(ProcStat, ZombiesAndGarbageAreNotRunning)
{
	// The process name may itself hold spaces and parentheses, so the state letter is the one
	// after the last ')'. In "1234 (a) Z (b)) S 1" that is S; stopping at the first ')' would read
	// Z and call a live process dead.
	struct Case {
		const char* what;
		std::string text;
		bool running;
	} cases[] = {
		{"sleeping", "1234 (xterm) S 1 1234", true},
		{"running", "1234 (xterm) R 1", true},
		{"zombie", "1234 (xterm) Z 1", false},
		{"dead", "1234 (xterm) X 1", false},
		{"parenthesis in the name", "1234 (a) Z (b)) S 1", true},
		{"zombie with parenthesis in the name", "1234 (a) S (b)) Z 1", false},
		{"no parenthesis", "1234 xterm S", false},
		{"cut after the name", "1234 (xterm)", false},
		{"cut after the space", "1234 (xterm) ", false},
		{"empty", "", false},
	};
	for (const Case& c : cases)
		EXPECT_EQ(x11::StatSaysRunning(c.text.data(), c.text.size()), c.running) << c.what;
}

TEST(LeafName, FromTheExecutableElseTheCommand)
{
	// The command name serves only when there is no path. Linux adds " (deleted)" to the link of a
	// removed executable, and that must not become part of the name. Each of the two invalid bytes
	// turns into one U+FFFD.
	struct Case {
		const char* what;
		std::string exe, comm, leaf;
	} cases[] = {
		{"plain", "/usr/bin/xterm", "xterm\n", "xterm"},
		{"deleted after an upgrade", "/usr/bin/xterm (deleted)", "", "xterm"},
		{"no exe", "", "python3\n", "python3"},
		{"command with a slash", "", "a/b\n", "a_b"},
		{"invalid UTF-8 in the path", "/opt/\xff\xfe", "", "\xef\xbf\xbd\xef\xbf\xbd"},
		{"nothing", "", "", ""},
	};
	for (const Case& c : cases)
		EXPECT_EQ(x11::LeafName(c.exe, c.comm), c.leaf) << c.what;
	// The name is cut to 255 bytes: 400 letters go in and 255 come out.
	EXPECT_EQ(x11::LeafName("/bin/" + std::string(400, 'a'), "").size(), 255u);
}

}  // namespace
