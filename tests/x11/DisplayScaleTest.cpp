// The display's scale from GDK_SCALE and the Xft.dpi resource: the rule, and
// junk in either (any client may set RESOURCE_MANAGER) falling back soundly.
#include "DisplayScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The cases fit dpi / 96, rounded half up and held to 1 through 8: 143.9 gives about 1.499 and so
// 1, 240 gives 2.5 and so 3, 719 gives about 7.49 and so 7. Zero, negative and NaN input falls to
// 1, while infinity meets the upper bound, 8.
TEST(DisplayScale, DpiGivesTheScaleRoundedHalfUpFrom144)
{
	struct Case {
		double dpi;
		int32_t scale;
	} cases[] = {
		{0, 1}, {-192, 1}, {NAN, 1}, {INFINITY, 8}, {72, 1}, {96, 1}, {120, 1}, {143.9, 1},
		{144, 2}, {192, 2}, {239, 2}, {240, 3}, {288, 3}, {336, 4}, {384, 4}, {719, 7},
		{720, 8}, {5000, 8},
	};
	for (const Case& c : cases)
		EXPECT_EQ(x11::ScaleForDpi(c.dpi), c.scale) << c.dpi;
}

// A rejected value reads as 0, which ScaleForDpi turns into scale 1. A rejected line does not
// cancel an earlier good one: 192 followed by "lots" still reads 192.
TEST(DisplayScale, XftDpiIsReadFromResourceTextWhateverSurroundsIt)
{
	struct Case {
		const char* what;
		// One case needs a std::string built with an explicit length: a plain C string would end
		// at the NUL and leave a valid 1.
		std::string text;
		double dpi;
	} cases[] = {
		{"xrdb's form", "Xft.dpi:\t192\n", 192},
		{"among others", "Xcursor.size:\t24\nXft.dpi:\t144\nXft.hinting:\t1\n", 144},
		{"spaces, no newline", "  Xft.dpi :  96.5  ", 96.5},
		{"the last one counts", "Xft.dpi:\t96\nXft.dpi:\t192\n", 192},
		{"carriage returns", "Xft.dpi:\t192\r\n", 192},
		{"a junk one after a good one", "Xft.dpi:\t192\nXft.dpi:\tlots\n", 192},
		{"absent", "Xft.antialias:\t1\n", 0},
		{"empty", "", 0},
		{"no value", "Xft.dpi:\n", 0},
		{"negative", "Xft.dpi:\t-192\n", 0},
		{"units", "Xft.dpi:\t192dpi\n", 0},
		{"exponent", "Xft.dpi:\t1e9\n", 0},
		{"two points", "Xft.dpi:\t1.9.2\n", 0},
		{"another resource's key", "Xft.dpix:\t192\nfoo.Xft.dpi:\t192\n", 0},
		{"a huge number", "Xft.dpi:\t" + std::string(400, '9') + "\n", 0},
		{"NUL inside", std::string("Xft.dpi:\t1\0" "92\n", 12), 0},
	};
	for (const Case& c : cases)
		EXPECT_EQ(x11::XftDpi(c.text), c.dpi) << c.what;
}

TEST(DisplayScale, GdkScaleWinsOnlyAsAWholeNumberFromOneToEight)
{
	// Worth scale 2, since 192 / 96 is 2. GDK_SCALE=1 still wins over it.
	const std::string dpi192 = "Xft.dpi:\t192\n";
	struct Case {
		const char* gdkScale;   // null: unset
		std::string resources;
		int32_t scale;
	} cases[] = {
		{nullptr, "", 1},
		{nullptr, dpi192, 2},
		{"1", dpi192, 1},
		{"2", "", 2},
		{"3", dpi192, 3},
		{"8", "", 8},
		{"", dpi192, 2},       // set but empty: as unset
		{"0", dpi192, 2},
		{"-1", dpi192, 2},
		{"abc", "", 1},
		{"2x", "", 1},
		{" 2", "", 1},
		{"2.0", dpi192, 2},
		{"9", "", 1},
		{"02", "", 1},
		{"99999999999999999999", dpi192, 2},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(x11::ChooseScale(c.gdkScale, c.resources), c.scale)
			<< (c.gdkScale != nullptr ? c.gdkScale : "(unset)") << " / " << c.resources;
	}
}

}  // namespace
