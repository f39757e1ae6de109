// The icon theme lookup on small theme trees of our own: order of search,
// sizes, and themes that loop or link back into themselves.
#include "AppIcons.h"
#include "IconTheme.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Gives each test a fresh folder under /tmp. Tests fill it through `Write`, `Png` and `Theme`,
// whose paths are relative to `root`, then build a lookup with `Make` that is given these folders
// to search, and compare the full paths it answers.
class IconThemeTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		// An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
		// six X's.
		char pattern[] = "/tmp/corvane-icons-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		root = pattern;
	}
	void TearDown() override
	{
		// rm removes a symbolic link itself and does not follow it, so the theme that links back
		// to itself goes away like the others.
		std::string command = "rm -rf '" + root + "'";
		ASSERT_EQ(system(command.c_str()), 0);
	}

	// Replaces what the file held. The stream is a temporary, so it is flushed and closed before
	// the call returns and the lookup can read the file at once.
	void Write(const std::string& path, const std::string& text)
	{
		MakeParents(path);
		std::ofstream(root + "/" + path) << text;
	}
	// A solid square PNG.
	void Png(const std::string& path, int size, uint32_t argb)
	{
		MakeParents(path);
		cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
		cairo_t* cr = cairo_create(s);
		// Cairo takes straight colour from 0 to 1 and premultiplies it itself, so `argb` is
		// straight too: 0x20 becomes 32 / 255, about 0.125.
		cairo_set_source_rgba(cr, ((argb >> 16) & 0xff) / 255.0, ((argb >> 8) & 0xff) / 255.0,
			(argb & 0xff) / 255.0, (argb >> 24) / 255.0);
		cairo_paint(cr);
		cairo_destroy(cr);
		ASSERT_EQ(cairo_surface_write_to_png(s, (root + "/" + path).c_str()), CAIRO_STATUS_SUCCESS);
		cairo_surface_destroy(s);
	}
	// Creates the folders above `path` but not its last part: "icons/one/32x32/apps/x" makes
	// "apps" and no "x". Folders that exist already are no error.
	void MakeParents(const std::string& path)
	{
		std::string command = "mkdir -p \"$(dirname '" + root + "/" + path + "')\"";
		ASSERT_EQ(system(command.c_str()), 0);
	}
	// The index describes the same three folders each time; `dirs` chooses which of them it lists,
	// so its entries must be among these three. The scalable one covers 8 to 512 pixels.
	void Theme(const std::string& name, const std::string& inherits, const std::string& dirs)
	{
		Write("icons/" + name + "/index.theme",
			"[Icon Theme]\nName=" + name + "\nInherits=" + inherits + "\nDirectories=" + dirs
				+ "\n\n[16x16/apps]\nSize=16\nType=Fixed\n\n[32x32/apps]\nSize=32\nType=Fixed\n"
				  "\n[scalable/apps]\nSize=48\nMinSize=8\nMaxSize=512\nType=Scalable\n");
	}
	freedesktop::IconTheme Make(const std::string& theme)
	{
		return freedesktop::IconTheme(theme, {root + "/icons"}, {root + "/pixmaps"});
	}

	// An absolute path without a trailing slash, set once mkdtemp succeeds.
	std::string root;
};

// Each name is missing from the places searched before its own, while "a" is in two themes and the
// nearer one wins. "mine" does not inherit hicolor, so finding "c" shows that hicolor is searched
// without being named.
TEST_F(IconThemeTest, TheUserThemeThenItsParentsThenHicolorThenPixmaps)
{
	Theme("mine", "parent", "32x32/apps");
	Theme("parent", "", "32x32/apps");
	Theme("hicolor", "", "32x32/apps");
	Png("icons/mine/32x32/apps/a.png", 32, 0xffff0000);
	Png("icons/parent/32x32/apps/a.png", 32, 0xff00ff00);
	Png("icons/parent/32x32/apps/b.png", 32, 0xff00ff00);
	Png("icons/hicolor/32x32/apps/c.png", 32, 0xff0000ff);
	Png("pixmaps/d.png", 32, 0xff0000ff);
	freedesktop::IconTheme theme = Make("mine");
	EXPECT_EQ(theme.Lookup("a", 32), root + "/icons/mine/32x32/apps/a.png");
	EXPECT_EQ(theme.Lookup("b", 32), root + "/icons/parent/32x32/apps/b.png");
	EXPECT_EQ(theme.Lookup("c", 32), root + "/icons/hicolor/32x32/apps/c.png");
	EXPECT_EQ(theme.Lookup("d", 32), root + "/pixmaps/d.png");
	EXPECT_EQ(theme.Lookup("nothing", 32), "");
}

TEST_F(IconThemeTest, TheNearestSizeWins)
{
	Theme("hicolor", "", "16x16/apps,32x32/apps,scalable/apps");
	Png("icons/hicolor/16x16/apps/a.png", 16, 0xffff0000);
	Png("icons/hicolor/32x32/apps/a.png", 32, 0xffff0000);
	Png("icons/hicolor/16x16/apps/b.png", 16, 0xffff0000);
	// At 32 pixels the 16x16 image is 16 off, while the scalable range of 8 to 512 includes 32, so
	// the SVG wins. Its content does not matter here, as the test compares paths.
	Write("icons/hicolor/scalable/apps/b.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>");
	freedesktop::IconTheme theme = Make("hicolor");
	EXPECT_EQ(theme.Lookup("a", 32), root + "/icons/hicolor/32x32/apps/a.png");
	EXPECT_EQ(theme.Lookup("b", 32), root + "/icons/hicolor/scalable/apps/b.svg");
}

// A folder of Scale 2 holds images of twice its size: a HiDPI screen asking
// for 64 pixels finds 32x32@2 as it finds 64x64; junk scales are skipped.
TEST_F(IconThemeTest, ScaledFoldersCountByThePixelsTheyHold)
{
	// Written by hand because `Theme` has no ScaledDirectories line.
	Write("icons/hicolor/index.theme",
		"[Icon Theme]\nName=hicolor\nDirectories=32x32/apps,48x48/apps\n"
		"ScaledDirectories=32x32@2/apps,32x32@0/apps,32x32@99/apps\n\n"
		"[32x32/apps]\nSize=32\nType=Fixed\n\n[48x48/apps]\nSize=48\nType=Fixed\n\n"
		"[32x32@2/apps]\nSize=32\nScale=2\nType=Fixed\n\n"
		"[32x32@0/apps]\nSize=32\nScale=0\nType=Fixed\n\n"
		"[32x32@99/apps]\nSize=32\nScale=99\nType=Fixed\n");
	for (const char* name : {"a", "b"}) {
		Png(std::string("icons/hicolor/32x32/apps/") + name + ".png", 32, 0xffff0000);
		Png(std::string("icons/hicolor/48x48/apps/") + name + ".png", 48, 0xffff0000);
	}
	Png("icons/hicolor/32x32@2/apps/a.png", 64, 0xff0000ff);
	Png("icons/hicolor/32x32@0/apps/b.png", 32, 0xff0000ff);
	Png("icons/hicolor/32x32@99/apps/b.png", 32, 0xff0000ff);
	freedesktop::IconTheme theme = Make("hicolor");
	EXPECT_EQ(theme.Lookup("a", 32), root + "/icons/hicolor/32x32/apps/a.png");
	// 32 x 2 matches 64 exactly, where 48x48 would be 16 off. "b" has no image at scale 2 and
	// those at scales 0 and 99 are passed over, so the next lookup falls to 48, nearer to 64 than
	// 32 is.
	EXPECT_EQ(theme.Lookup("a", 64), root + "/icons/hicolor/32x32@2/apps/a.png");
	EXPECT_EQ(theme.Lookup("b", 64), root + "/icons/hicolor/48x48/apps/b.png");
}

TEST_F(IconThemeTest, InheritanceLoopsAndSelfLinksEnd)
{
	Theme("one", "two", "32x32/apps");
	Theme("two", "one,two", "32x32/apps");
	Theme("hicolor", "one", "32x32/apps");
	// A folder that links back to the theme itself.
	MakeParents("icons/one/32x32/apps/x");
	ASSERT_EQ(symlink((root + "/icons/one").c_str(), (root + "/icons/one/32x32/apps/loop").c_str()),
		0);
	Png("icons/hicolor/32x32/apps/z.png", 32, 0xff0000ff);
	freedesktop::IconTheme theme = Make("one");
	// A name found nowhere forces the walk through all the parents: "one" and "two" name each
	// other, "two" also names itself, and hicolor leads back to "one". The call returns only if
	// themes already visited are not entered again.
	EXPECT_EQ(theme.Lookup("missing", 32), "");
	EXPECT_EQ(theme.Lookup("z", 32), root + "/icons/hicolor/32x32/apps/z.png");
}

TEST_F(IconThemeTest, NamesThatLeaveTheThemeAreRefused)
{
	Theme("hicolor", "", "32x32/apps");
	Png("icons/hicolor/32x32/secret.png", 32, 0xff0000ff);
	freedesktop::IconTheme theme = Make("hicolor");
	// From 32x32/apps this path leads to the secret.png written above, so the empty answer is a
	// refusal and not a missing file.
	EXPECT_EQ(theme.Lookup("../secret", 32), "");
	EXPECT_EQ(theme.Lookup("", 32), "");
	EXPECT_EQ(Make("../icons/hicolor").Lookup("secret", 32), "");
}

// A long session asks for thousands of names that are no icon: what is kept
// of the answers stays within the bound, and what was evicted is found again.
TEST_F(IconThemeTest, AnswersKeptStayBoundedOverManyNames)
{
	Theme("hicolor", "", "32x32/apps");
	Png("icons/hicolor/32x32/apps/a.png", 32, 0xffff0000);
	freedesktop::IconTheme theme = Make("hicolor");
	const std::string a = root + "/icons/hicolor/32x32/apps/a.png";
	EXPECT_EQ(theme.Lookup("a", 32), a);
	for (size_t i = 0; i < 3 * freedesktop::IconTheme::kMaxAnswers; i++)
		EXPECT_EQ(theme.Lookup("missing" + std::to_string(i), 32), "");
	// Exactly the bound, so failed lookups are kept as well as found ones, and they push older
	// answers out.
	EXPECT_EQ(theme.AnswersHeld(), freedesktop::IconTheme::kMaxAnswers);
	EXPECT_EQ(theme.Lookup("a", 32), a);

	// `AppIcons` is handed a theme of its own, apart from the one above, and keeps a separate
	// count of application names, in which unknown ones count too.
	freedesktop::AppIcons icons(std::make_unique<freedesktop::IconTheme>(
		"hicolor", std::vector<std::string>{root + "/icons"}, std::vector<std::string>{}));
	desktop::Icon icon;
	for (size_t i = 0; i < 3 * freedesktop::AppIcons::kMaxNames; i++)
		EXPECT_FALSE(icons.FromDesktopEntry({"no-such-app" + std::to_string(i)}, 32, &icon));
	EXPECT_EQ(icons.NamesHeld(), freedesktop::AppIcons::kMaxNames);
}

TEST_F(IconThemeTest, IconFilesDecodeOnlyWhenSound)
{
	Png("good.png", 64, 0xff20a040);
	Write("corrupt.png", "\x89PNG\r\n\x1a\nthis is no image");
	Write("text.xpm", "/* XPM */\nstatic char *x[] = {\"1 1 1 1\", \"a c #ff0000\", \"a\"};\n");
	// A PNG header that claims 100000 x 100000 pixels.
	const char header[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\x01\x86\xa0\0\x01\x86\xa0\x08\x06\0\0\0";
	// The length is given because the header contains zero bytes: built from the pointer alone,
	// the string would end after the 8-byte signature. Each side is 0x000186a0, or 100000, which
	// at four bytes a pixel would need 40 GB, so the size must be refused before memory is taken
	// for it.
	std::string huge(header, sizeof(header) - 1);
	Write("huge.png", huge);
	desktop::Icon icon;
	// Fatal on failure, since the pixel read below needs a filled icon. The 64-pixel image is
	// scaled to 32, and being one solid colour it keeps that colour in the middle.
	ASSERT_TRUE(freedesktop::LoadIconFile(root + "/good.png", 32, &icon));
	EXPECT_EQ(icon.width, 32);
	EXPECT_EQ(icon.pixels[16 * 32 + 16], 0xff20a040u);
	EXPECT_FALSE(freedesktop::LoadIconFile(root + "/corrupt.png", 32, &icon));
	EXPECT_FALSE(freedesktop::LoadIconFile(root + "/text.xpm", 32, &icon));
	EXPECT_FALSE(freedesktop::LoadIconFile(root + "/huge.png", 32, &icon));
	EXPECT_FALSE(freedesktop::LoadIconFile(root + "/absent.png", 32, &icon));
	// A folder in place of a file is refused as well.
	EXPECT_FALSE(freedesktop::LoadIconFile(root, 32, &icon));
}

TEST(GenericIcon, IsA32PixelPictureWithSomethingInIt)
{
	desktop::Icon icon = freedesktop::GenericIcon(32);
	// Checked first because the lines below index up to pixel 656, which is row 20, column 16.
	ASSERT_EQ(icon.pixels.size(), 32u * 32u);
	EXPECT_EQ(icon.pixels[0] >> 24, 0u);              // a clear corner
	EXPECT_EQ(icon.pixels[20 * 32 + 16], 0xfff5f5f5u);  // the white client area
}

}  // namespace
