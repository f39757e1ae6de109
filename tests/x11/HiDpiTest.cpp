// The dock on a HiDPI display, end to end on Xvfb with openbox: the scale
// from Xft.dpi or GDK_SCALE makes everything on screen exactly that many
// times as large as at scale 1, icons come from the theme's larger images,
// text is drawn at the larger size, and the sensor's rule still counts the
// dock's own pixels.
#include "DockSession.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace xtest {
namespace {

const int kWidth = 1024;    // the screen in the dock's pixels
const int kHeight = 768;

// A theme folder with the same icon at 32 pixels (red) and at 64 (columns
// of one pixel, blue and green by turns), and a desktop entry for the test
// client's class that names it.
class IconFolder {
public:
	static const uint32_t kSmall = 0xe00000;
	static const uint32_t kEven = 0x0000e0, kOdd = 0x00e000;

	IconFolder()
	{
		char pattern[] = "/tmp/corvane-hidpi-XXXXXX";
		if (mkdtemp(pattern) == nullptr)
			return;
		path = pattern;
		std::string theme = path + "/icons/hicolor";
		std::string command = "mkdir -p '" + theme + "/32x32/apps' '" + theme + "/64x64/apps' '"
			+ path + "/applications'";
		if (system(command.c_str()) != 0)
			return;
		std::ofstream(theme + "/index.theme")
			<< "[Icon Theme]\nName=Hicolor\nDirectories=32x32/apps,64x64/apps\n\n"
			<< "[32x32/apps]\nSize=32\nType=Fixed\n\n[64x64/apps]\nSize=64\nType=Fixed\n";
		WritePng(theme + "/32x32/apps/corvtest.png", 32, kSmall, kSmall);
		WritePng(theme + "/64x64/apps/corvtest.png", 64, kEven, kOdd);
		std::ofstream(path + "/applications/corvtest.desktop")
			<< "[Desktop Entry]\nType=Application\nName=Corvtest\nExec=true\n"
			<< "Icon=corvtest\nStartupWMClass=Corvtest\n";
	}
	~IconFolder()
	{
		if (!path.empty())
			(void)!system(("rm -rf '" + path + "'").c_str());
	}

	std::string path;

private:
	static void WritePng(const std::string& file, int size, uint32_t even, uint32_t odd)
	{
		cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
		cairo_t* cr = cairo_create(s);
		for (int x = 0; x < size; x++) {
			uint32_t rgb = x % 2 == 0 ? even : odd;
			cairo_set_source_rgb(cr, (rgb >> 16 & 0xff) / 255.0, (rgb >> 8 & 0xff) / 255.0,
				(rgb & 0xff) / 255.0);
			cairo_rectangle(cr, x, 0, 1, size);
			cairo_fill(cr);
		}
		cairo_destroy(cr);
		cairo_surface_write_to_png(s, file.c_str());
		cairo_surface_destroy(s);
	}
};

// Which one channel of 0xRRGGBB is strong and the others weak: 2 red, 1
// green, 0 blue; -1 for a mixed colour.
int Pure(uint32_t p)
{
	int strong = -1;
	for (int channel = 0; channel < 3; channel++) {
		uint32_t v = p >> (8 * channel) & 0xff;
		if (v >= 0x80 && strong < 0)
			strong = channel;
		else if (v >= 0x40)
			return -1;
	}
	return strong;
}

// One display with openbox, one client of the themed class and the dock,
// with `scale` screen pixels to each of the dock's.
class Session : public DockSession {
public:
	Session(int factor, const std::string& resources, const std::vector<std::string>& env,
		const IconFolder& icons)
	{
		if (!StartDisplay("openbox", {kWidth, kHeight}, false, factor))
			return;
		if (!resources.empty()) {
			xcb_change_property(look->Connection(), XCB_PROP_MODE_REPLACE, look->Root(),
				XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 8, resources.size(),
				resources.data());
			look->Sync();
		}
		TestClient& client = Client();
		if (client.Prepared("themed window", {"class %w corvtest Corvtest"}) == 0)
			return;
		std::vector<std::string> all = {"XDG_DATA_HOME=" + icons.path,
			"XDG_DATA_DIRS=" + icons.path + "/none", "HOME=" + icons.path};
		all.insert(all.end(), env.begin(), env.end());
		StartDock(all);
	}
	~Session() { EndSession(); }

	bool Started()
	{
		return dock && WaitFor([&] { return Bar() != 0 && Resting() && IconShown(); });
	}
	// The bar's frame once the dock has caught up and the bar is at rest.
	Display::Rect Settled()
	{
		SyncDock();
		WaitFor([&] { return Resting(); });
		return BarRect();
	}

	// The first icon's middle, in screen pixels.
	int IconX() { return BarRect().x + (5 + 20) * scale; }
	int IconY() { return BarRect().y + (5 + 20) * scale; }
	uint32_t IconPixel(int dx = 0) { return look->Pixel(IconX() + dx, IconY()); }
	// The themed icon, either image, is on the bar (not yet the generic one).
	bool IconShown() { return Pure(IconPixel()) >= 0; }

	// Rows of the popup that hold dark text pixels: from the first to the last.
	int TextHeight()
	{
		look->MovePointer(IconX(), IconY());
		Display::Rect p;
		if (!WaitFor([&] { return look->Viewable(Popup()) && look->Geometry(Popup(), &p)
				&& p.height == (20 + 1) * scale; }))
			return -1;
		int top = -1, bottom = -1;
		WaitFor([&] {
			std::vector<uint32_t> pixels = look->Pixels(p.x, p.y, p.width, p.height);
			top = bottom = -1;
			for (int y = 0; y < p.height; y++)
				for (int x = 0; x < p.width; x++) {
					uint32_t c = pixels[size_t(y) * p.width + x];
					if ((c >> 16 & 0xff) < 0x60 && (c >> 8 & 0xff) < 0x60 && (c & 0xff) < 0x60) {
						if (top < 0)
							top = y;
						bottom = y;
					}
				}
			return top >= 0;
		});
		return top < 0 ? -1 : bottom - top + 1;
	}

};

struct ScaleCase {
	const char* name;
	int scale;                        // what the display should come out at
	const char* resources;            // RESOURCE_MANAGER, "" for none
	std::vector<std::string> env;
};

void PrintTo(const ScaleCase& c, std::ostream* out)
{
	*out << c.name;
}

class HiDpiTest : public ::testing::TestWithParam<ScaleCase> {
protected:
	void SetUp() override { ASSERT_FALSE(DockPath().empty()); }
	IconFolder icons;
};

// Against the same dock at scale 1: the bar's frame exactly `scale` times
// as large, the icon from the theme's larger image, text twice as high.
TEST_P(HiDpiTest, EverythingOnScreenIsScaledFromTheDocksOwnPixels)
{
	const ScaleCase& c = GetParam();
	ASSERT_FALSE(icons.path.empty());
	auto plain = std::make_unique<Session>(1, "", std::vector<std::string>{}, icons);
	ASSERT_TRUE(plain->Started()) << (plain->dock ? plain->dock->Errors() : "");
	Display::Rect one = plain->Settled();
	uint32_t plainIcon = plain->IconPixel();
	int plainText = plain->TextHeight();
	plain.reset();

	Session scaled(c.scale, c.resources, c.env, icons);
	ASSERT_TRUE(scaled.Started()) << (scaled.dock ? scaled.dock->Errors() : "");
	Display::Rect r;
	WaitFor([&] {
		r = scaled.BarRect();
		return r.x == one.x * c.scale && r.width == one.width * c.scale;
	});
	EXPECT_EQ(r.x, one.x * c.scale);
	EXPECT_EQ(r.y, one.y * c.scale);
	EXPECT_EQ(r.width, one.width * c.scale);
	EXPECT_EQ(r.height, one.height * c.scale);

	// Which image the icon came from: the red one of 32 pixels at scale 1;
	// at 2 the striped one of 64, one image pixel to a screen pixel (a
	// 32-pixel icon blown up would show each column twice).
	EXPECT_EQ(Pure(plainIcon), 2) << std::hex << plainIcon;
	if (c.scale >= 2) {
		int here = Pure(scaled.IconPixel()), next = Pure(scaled.IconPixel(1));
		EXPECT_TRUE((here == 0 && next == 1) || (here == 1 && next == 0))
			<< std::hex << scaled.IconPixel() << " " << scaled.IconPixel(1);
	} else {
		EXPECT_EQ(scaled.IconPixel(), plainIcon);
	}

	int text = scaled.TextHeight();
	ASSERT_GT(plainText, 4);
	EXPECT_GE(text, plainText * c.scale - 3) << plainText;
	EXPECT_LE(text, plainText * c.scale + 3) << plainText;
}

const ScaleCase kCases[] = {
	{"XftDpi192", 2, "Xft.dpi:\t192\n", {}},
	{"XftDpi144AmongOtherResources", 2, "Xcursor.size:\t48\nXft.dpi:\t144\nXft.hinting:\t1\n",
		{}},
	{"XftDpi143", 1, "Xft.dpi:\t143\n", {}},
	{"GdkScale2", 2, "", {"GDK_SCALE=2"}},
	{"GdkScaleWinsOverDpi", 1, "Xft.dpi:\t192\n", {"GDK_SCALE=1"}},
	{"GdkScaleJunkLeavesDpi", 2, "Xft.dpi:\t192\n", {"GDK_SCALE=2x"}},
};

INSTANTIATE_TEST_SUITE_P(Scales, HiDpiTest, ::testing::ValuesIn(kCases),
	[](const ::testing::TestParamInfo<ScaleCase>& info) { return info.param.name; });

TEST(HiDpiSensorTest, TheBottomRowWithinTwentyFiveOfTheDocksPixelsBringsTheBarBack)
{
	IconFolder icons;
	ASSERT_FALSE(DockPath().empty());
	const int s = 2;
	Session session(s, "Xft.dpi:\t192\n", {}, icons);
	ASSERT_TRUE(session.Started()) << (session.dock ? session.dock->Errors() : "");
	Display& look = *session.look;
	look.MovePointer(session.IconX(), session.IconY());
	ASSERT_TRUE(WaitFor([&] { return look.Viewable(session.Popup()); }));
	look.Click();
	ASSERT_TRUE(WaitFor([&] { return session.Away(); }));

	// The centre is the dock's pixel 511; 25 of its pixels are 50 of the screen's.
	const int centre = 511 * s;
	const int bottom = kHeight * s - 1;
	struct Case {
		int x, y;
		bool back;
	} cases[] = {
		{centre, bottom - s, false},           // the dock's second row from the bottom
		{centre + 30 * s, bottom, false},      // 30 of the dock's pixels off the centre
		{centre + 20 * s, bottom - 1, true},   // the upper screen row of the dock's bottom one
	};
	for (const Case& c : cases) {
		look.MovePointer(c.x, c.y - 100);
		look.MovePointer(c.x, c.y);
		if (c.back) {
			EXPECT_TRUE(WaitFor([&] { return session.Resting(); })) << c.x << "," << c.y;
		} else {
			// Once the dock has handled the movement, a slide would have run.
			ASSERT_TRUE(session.SyncDock());
			EXPECT_TRUE(session.Away()) << c.x << "," << c.y;
		}
	}
}

}  // namespace
}  // namespace xtest
