// The Wayland desktop's pure decoding: what other clients' toplevels carry,
// and where our surfaces go. No compositor needed.
#include "Decode.h"

#include <gtest/gtest.h>

#include <cstring>

namespace wayland {
namespace {

TEST(ToplevelStateTest, ReadsKnownValuesAndIgnoresTheRest)
{
	struct Case {
		std::vector<uint32_t> values;
		size_t extraBytes;   // a trailing partial value
		bool maximised, minimised, activated, fullScreen;
	} cases[] = {
		{{}, 0, false, false, false, false},
		{{1}, 0, false, true, false, false},
		{{2, 0}, 0, true, false, true, false},
		{{3, 99, 0xffffffff, 1}, 0, false, true, false, true},
		{{2}, 3, false, false, true, false},
	};
	for (const Case& c : cases) {
		std::vector<uint8_t> bytes(c.values.size() * 4 + c.extraBytes, 0x01);
		if (!c.values.empty())
			memcpy(bytes.data(), c.values.data(), c.values.size() * 4);
		ToplevelState s = ParseToplevelState(bytes.data(), bytes.size());
		EXPECT_EQ(s.maximised, c.maximised);
		EXPECT_EQ(s.minimised, c.minimised);
		EXPECT_EQ(s.activated, c.activated);
		EXPECT_EQ(s.fullScreen, c.fullScreen);
	}
	EXPECT_FALSE(ParseToplevelState(nullptr, 8).activated);
}

TEST(ToplevelTextTest, TitlesAndAppIdsAreCleanAndCapped)
{
	EXPECT_EQ(CleanTitle(nullptr), "");
	EXPECT_EQ(CleanTitle("a\tb"), "a b");
	EXPECT_EQ(CleanTitle("\xff"), "\xef\xbf\xbd");
	EXPECT_EQ(CleanTitle(std::string(5000, 'x').c_str()).size(), 1024u);
	EXPECT_EQ(CleanAppId(std::string(5000, 'y').c_str()).size(), kMaxAppIdBytes);
	EXPECT_EQ(CleanAppId(nullptr), "");
}

// Another client names the icon: only a bare theme name may reach the
// icon loader, never a path to a file of its choosing.
TEST(ToplevelTextTest, IconNamesAreBareThemeNamesOrNothing)
{
	struct Case {
		const char* in;
		std::string out;
	} cases[] = {
		{"utilities-terminal", "utilities-terminal"},
		{"org.kde.konsole", "org.kde.konsole"},
		{"gtk+_3-x", "gtk+_3-x"},
		{nullptr, ""},
		{"", ""},
		{"/etc/passwd", ""},
		{"../../../dev/zero", ""},
		{"icons/../x", ""},
		{".hidden", ""},
		{"with space", ""},
		{"caf\xc3\xa9", ""},
	};
	for (const Case& c : cases)
		EXPECT_EQ(CleanIconName(c.in), c.out) << (c.in ? c.in : "(null)");
	EXPECT_EQ(CleanIconName(std::string(kMaxAppIdBytes, 'a').c_str()).size(), kMaxAppIdBytes);
	EXPECT_EQ(CleanIconName(std::string(kMaxAppIdBytes + 1, 'a').c_str()), "");
}

TEST(ProcessStatTest, StartTimeIsTheTwentySecondField)
{
	// Fields 3 to 21 after the name, then the start time.
	const std::string middle = " S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 ";
	struct Case {
		std::string text;
		uint64_t start;
	} cases[] = {
		{"42 (app)" + middle + "98765 0 0", 98765},
		{"42 (a) b (c))" + middle + "777 1", 777},   // a name with spaces and parentheses
		{"42 (app)" + middle + "18446744073709551615\n", 18446744073709551615ull},
		{"42 (app)" + middle, 0},                    // cut short
		{"42 (app)" + middle + "-5 0", 0},
		{"42 (app)" + middle + "12x 0", 0},
		{"42 app" + middle + "5 0", 0},              // no name at all
		{"42 )app(" + middle + "5 0", 0},
		{"", 0},
	};
	for (const Case& c : cases)
		EXPECT_EQ(StatStartTime(c.text.c_str(), c.text.size()), c.start) << c.text;
	EXPECT_EQ(StatStartTime(nullptr, 10), 0u);
}

TEST(TeamNameTest, SignatureAndLeafFromTheAppId)
{
	EXPECT_EQ(SignatureFromAppId("org.Example.App"), "application/x-vnd.org.example.app");
	EXPECT_EQ(SignatureFromAppId(""), "application/x-vnd.wayland-unknown");
	EXPECT_EQ(SignatureFromAppId("\xef\xbf\xbd"), "application/x-vnd.wayland-unknown");
	EXPECT_EQ(TeamLeaf("/usr/bin/foot", "foot"), "foot");
	EXPECT_EQ(TeamLeaf("", "org.example.App"), "org.example.App");
	EXPECT_EQ(TeamLeaf("", "a/b"), "a_b");
	EXPECT_EQ(TeamLeaf("dir/", "x"), "x");
}

TEST(CropTest, TheShownPartIsThePartOnTheOutput)
{
	const PixelRect output{0, 0, 1280, 720};
	struct Case {
		PixelRect window;
		PixelRect shown;
		int32_t offsetX, offsetY;
	} cases[] = {
		{{100, 100, 200, 100}, {100, 100, 200, 100}, 0, 0},
		{{100, 680, 200, 100}, {100, 680, 200, 40}, 0, 0},     // below the bottom edge
		{{-50, 300, 200, 100}, {0, 300, 150, 100}, 50, 0},     // off the left edge
		{{1200, -10, 200, 100}, {1200, 0, 80, 90}, 0, 10},     // off two edges
		{{100, 720, 200, 100}, {0, 0, 0, 0}, 0, 0},            // wholly below
		{{-300, 0, 300, 10}, {0, 0, 0, 0}, 0, 0},              // wholly left
	};
	for (const Case& c : cases) {
		Crop crop = CropToOutput(c.window, output);
		EXPECT_EQ(crop.shown, c.shown) << c.window.x << "," << c.window.y;
		if (c.shown.width > 0) {
			EXPECT_EQ(crop.offsetX, c.offsetX);
			EXPECT_EQ(crop.offsetY, c.offsetY);
		}
	}
	// An output away from the origin.
	Crop crop = CropToOutput({1900, 100, 100, 100}, {1920, 0, 1000, 500});
	EXPECT_EQ(crop.shown, (PixelRect{1920, 100, 80, 100}));
	EXPECT_EQ(crop.offsetX, 20);
}

TEST(GeometryTest, FramesBecomePixelsAsOnX11)
{
	EXPECT_EQ(GeometryFor(BRect(10, 20, 109, 69)), (PixelRect{10, 20, 100, 50}));
	EXPECT_EQ(GeometryFor(BRect(10.7f, 20.2f, 10.9f, 20.4f)), (PixelRect{10, 20, 1, 1}));
	EXPECT_EQ(GeometryFor(BRect(5, 5, 1, 1)), (PixelRect{5, 5, 1, 1}));   // inverted
	EXPECT_EQ(GeometryFor(BRect(0, 0, 1e9f, 1e9f)).width, 16384);
}

TEST(LeaveTest, TheFirstPointOutsideIsPastTheNearestEdge)
{
	const PixelRect w{100, 100, 200, 100};   // x 100..299, y 100..199
	struct Case {
		BPoint last, expected;
	} cases[] = {
		{BPoint(150, 120), BPoint(150, 99)},    // top nearest
		{BPoint(150, 190), BPoint(150, 200)},   // bottom
		{BPoint(105, 150), BPoint(99, 150)},    // left
		{BPoint(295, 150), BPoint(300, 150)},   // right
		{BPoint(150, 199), BPoint(150, 200)},   // on the bottom row
		{BPoint(400, 50), BPoint(400, 50)},     // already outside
	};
	for (const Case& c : cases)
		EXPECT_EQ(FirstPointOutside(c.last, w), c.expected) << c.last.x << "," << c.last.y;
}

}  // namespace
}  // namespace wayland
