// KWin headless: what it offers a client and whom it trusts with the window
// list, the harness's screenshots, and what the dock does there.
#include "KWin.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <map>
#include <sstream>

namespace wltest {
namespace {

// The probe's globals, by name, with their versions.
std::map<std::string, unsigned> Globals(KWin* kwin, const std::string& probe,
	const std::vector<std::string>& env = {})
{
	std::map<std::string, unsigned> globals;
	std::unique_ptr<xtest::Process> p = kwin->Run({probe}, env);
	EXPECT_TRUE(p);
	if (!p)
		return globals;
	int status = p->Wait(Scaled(10000));
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << p->Errors();
	std::istringstream lines(p->Output());
	std::string name;
	unsigned version = 0;
	bool ended = false;
	while (lines >> name) {
		if (name == "end") {
			ended = true;
			break;
		}
		lines >> version;
		globals[name] = std::max(globals[name], version);
	}
	EXPECT_TRUE(ended) << p->Output();
	return globals;
}

struct TrustCase {
	const char* name;
	bool permissionChecks;
	// The Exec line of the probe's desktop entry: "" none, "ABSOLUTE" the
	// staged probe's path, anything else as it is.
	const char* exec;
	bool granted;
};

const TrustCase kTrustCases[] = {
	{"NoChecks", false, "", true},
	{"NoEntry", true, "", false},
	{"EntryWithTheAbsolutePath", true, "ABSOLUTE", true},
	// KWin resolves a bare name against its own working directory, never
	// PATH: such an entry grants nothing, even with the program on PATH.
	{"EntryWithABareName", true, "wayland-test-probe", false},
};

class KWinTrustTest : public ::testing::TestWithParam<TrustCase> {};

TEST_P(KWinTrustTest, TheWindowListGoesToClientsWhoseEntryNamesIt)
{
	const TrustCase& c = GetParam();
	std::string error;
	std::unique_ptr<KWin> kwin = KWin::Prepare(&error);
	ASSERT_TRUE(kwin) << error;
	std::string probe = kwin->Stage(WAYLAND_TEST_PROBE);
	std::string exec = c.exec;
	if (exec == "ABSOLUTE")
		exec = probe;
	// Where an installed application's entry is found: the user's own data
	// directory, before KWin starts (it reads the entries once, on demand).
	if (!exec.empty()) {
		ASSERT_TRUE(kwin->WriteHomeFile(".local/share/applications/corvane-test-probe.desktop",
			"[Desktop Entry]\nType=Application\nName=Probe\nExec=" + exec
				+ "\nX-KDE-Wayland-Interfaces=org_kde_plasma_window_management\n"));
	}
	KWin::Options options;
	options.permissionChecks = c.permissionChecks;
	ASSERT_TRUE(kwin->Launch(options, &error)) << error;
	std::string dir = probe.substr(0, probe.rfind('/'));
	std::map<std::string, unsigned> globals =
		Globals(kwin.get(), probe, {"PATH=" + dir + ":/usr/bin:/bin"});
	// The layer shell goes to every client, at the version the dock binds.
	EXPECT_GE(globals["zwlr_layer_shell_v1"], 3u);
	EXPECT_EQ(globals.count("zwlr_foreign_toplevel_manager_v1"), 0u);
	if (c.granted) {
		EXPECT_EQ(globals["org_kde_plasma_window_management"], 16u);
	} else {
		EXPECT_EQ(globals.count("org_kde_plasma_window_management"), 0u);
	}
}

INSTANTIATE_TEST_SUITE_P(Entries, KWinTrustTest, ::testing::ValuesIn(kTrustCases),
	[](const ::testing::TestParamInfo<TrustCase>& info) { return std::string(info.param.name); });

class KWinSessionTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		std::string error;
		kwin = KWin::Start(&error);
		// KWin not starting is a failure, never a skip: CI must not pass silently.
		ASSERT_TRUE(kwin) << error;
	}
	std::unique_ptr<KWin> kwin;
};

TEST_F(KWinSessionTest, TheScreenshotIsTheWholeOutput)
{
	Image image;
	std::string why;
	ASSERT_TRUE(kwin->Screenshot(kwin->Stage(WAYLAND_TEST_KWIN_SHOT), &image, &why)) << why;
	EXPECT_EQ(image.width, 1280);
	EXPECT_EQ(image.height, 800);
}

TEST_F(KWinSessionTest, TheDockSaysTheCompositorLacksTheWlrootsWindowList)
{
	std::string build = CORVANE_DOCK;
	std::string dock = kwin->Stage(build);
	kwin->Stage(build.substr(0, build.rfind('/')) + "/images");
	std::unique_ptr<xtest::Process> p = kwin->Run({dock});
	ASSERT_TRUE(p);
	int status = p->Wait(Scaled(20000));
	ASSERT_TRUE(WIFEXITED(status)) << status;
	EXPECT_EQ(WEXITSTATUS(status), 1);
	std::string errors = p->Errors();
	EXPECT_NE(errors.find("does not offer zwlr_foreign_toplevel_manager_v1"), std::string::npos)
		<< errors;
	// The layer shell is there: only the window list is named.
	EXPECT_EQ(errors.find("zwlr_layer_shell_v1"), std::string::npos) << errors;
}

}  // namespace
}  // namespace wltest
