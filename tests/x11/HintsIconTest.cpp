// Icons of classic X applications: the pixmap and mask their WM_HINTS name,
// read from a real server in the depths it uses, and what the desktop does
// with hints that name something else.
#include "AppIcons.h"
#include "DesktopFixture.h"

namespace xtest {
namespace {

class HintsIconTest : public DesktopTest {
protected:
	xcb_pixmap_t Pixmap(TestClient& client, const std::string& what)
	{
		std::string answer = client.Command("pixmap " + what);
		return answer.rfind("ok ", 0) == 0 ? xcb_pixmap_t(strtoul(answer.c_str() + 3, nullptr, 16))
			: 0;
	}
	desktop::Icon IconOf(pid_t pid)
	{
		desktop::Icon icon;
		desktop::AppRecord app;
		if (WaitForTeam(pid) && desk->GetApp(pid, &app))
			desk->AppIcon(app.ref, &icon);
		return icon;
	}
	// Whether the manager gave the window an icon of its own, which then comes first.
	bool ManagerIcon(xcb_window_t window)
	{
		std::vector<uint32_t> given = look->Cardinals(window, "_NET_WM_ICON");
		return given.size() >= 2 && given[0] > 0 && given[1] > 0;
	}
};

TEST_P(HintsIconTest, ThePixmapAndMaskInEachDepth)
{
	const uint32 cut = 0;   // the mask left it out
	struct Case {
		const char* what;
		std::string pixmap, mask;   // "DEPTH W H PIXEL [left]"; mask empty: none
		uint32 left, right;         // the icon's pixels at (4, 16) and (28, 16)
	} cases[] = {
		{"24 bits", "24 32 32 2080c0", "", 0xff2080c0, 0xff2080c0},
		{"24 bits, masked on the left", "24 32 32 2080c0", "1 32 32 1 left", 0xff2080c0, cut},
		{"a bitmap, black on white", "1 32 32 1 left", "", 0xff000000, 0xffffffff},
		{"a bitmap that masks itself", "1 32 32 1 left", "1 32 32 1 left", 0xff000000, cut},
		{"32 bits, premultiplied", "32 32 32 80800000", "", 0x80ff0000, 0x80ff0000},
		{"larger, scaled down", "24 256 256 c04010", "", 0xffc04010, 0xffc04010},
	};
	for (const Case& c : cases) {
		auto client = Client();
		xcb_pixmap_t pixmap = Pixmap(*client, c.pixmap);
		xcb_pixmap_t mask = c.mask.empty() ? 0 : Pixmap(*client, c.mask);
		ASSERT_NE(pixmap, 0u) << c.what;
		xcb_window_t w = client->Prepared(c.what,
			{"hints %w " + Hex(pixmap) + " " + Hex(mask)});
		ASSERT_NE(w, 0u) << c.what;
		desktop::Icon icon = IconOf(client->Proc().Pid());
		ASSERT_EQ(icon.pixels.size(), 32u * 32u) << c.what;
		if (ManagerIcon(w))
			ADD_FAILURE() << c.what << ": the manager set _NET_WM_ICON; nothing of ours was read";
		EXPECT_EQ(icon.pixels[16 * 32 + 4], c.left) << c.what;
		EXPECT_EQ(icon.pixels[16 * 32 + 28], c.right) << c.what;
		client->Quit();
	}
}

TEST_P(HintsIconTest, HintsThatNameNoPixmapOfTheirOwnGiveNoIcon)
{
	auto other = Client();
	other->Window("owner of a pixmap");
	xcb_pixmap_t theirs = Pixmap(*other, "24 32 32 ff0000");
	ASSERT_NE(theirs, 0u);
	desktop::Icon generic = freedesktop::GenericIcon(32);
	struct Case {
		const char* what;
		std::string pixmap;   // as the hints name it; "%self" for the window itself
		std::string ownPixmap;   // made by the client first, named when pixmap is "%own"
	} cases[] = {
		{"the root window", Hex(look->Root()), ""},
		{"the window itself", "%self", ""},
		{"another client's pixmap", Hex(theirs), ""},
		{"a pixmap too wide", "%own", "24 2048 16 00ff00"},
		{"an id of nothing", "%none", ""},
	};
	for (const Case& c : cases) {
		auto client = Client();
		xcb_pixmap_t own = c.ownPixmap.empty() ? 0 : Pixmap(*client, c.ownPixmap);
		xcb_window_t w = client->Create(c.what);
		ASSERT_NE(w, 0u) << c.what;
		std::string named = c.pixmap == "%self" ? Hex(w) : c.pixmap == "%own" ? Hex(own)
			: c.pixmap == "%none" ? Hex(w + 1000) : c.pixmap;
		ASSERT_EQ(client->Command("hints " + Hex(w) + " " + named + " 0"), "ok") << c.what;
		client->Command("map " + Hex(w));
		desktop::Icon icon = IconOf(client->Proc().Pid());
		ASSERT_EQ(icon.pixels.size(), 32u * 32u) << c.what;
		if (!ManagerIcon(w)) {
			EXPECT_EQ(icon.pixels, generic.pixels) << c.what;
		}
		client->Quit();
	}
	EXPECT_FALSE(lost);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, HintsIconTest, ::testing::Values("openbox", "xfwm4"));

}  // namespace
}  // namespace xtest
