// The accessibility bridge on sway, as a screen reader's client sees it: the
// same walk of the tree as on X11 (tree_probe.py: names, roles, states,
// extents, the object at a point, bad calls, children added and removed,
// "press", the registry's return), inside a session bus of the test user's.
// On Wayland the extents are in the output layout's coordinates: the bar's
// layer surface is where its anchor puts it on the output.
#include "Session.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <unistd.h>

namespace wltest {
namespace {

const int kWidth = 1280, kHeight = 720;

bool Have(const char* path)
{
	return access(path, X_OK) == 0;
}

TEST(WaylandAccessibleTest, AScreenReaderWalksTheDockOnSway)
{
	if (!Have("/usr/bin/dbus-run-session") || !Have("/usr/libexec/at-spi-bus-launcher")
		|| system("/usr/bin/python3 -c 'import pyatspi' 2>/dev/null") != 0)
		GTEST_SKIP() << "no session bus, accessibility bus or pyatspi";
	std::string error;
	std::unique_ptr<Sway> sway = Sway::Start(&error, kWidth, kHeight);
	ASSERT_TRUE(sway) << error;
	std::string client = sway->Stage(WAYLAND_TEST_CLIENT);
	std::string build = CORVANE_DOCK;
	std::string dock = sway->Stage(build);
	sway->Stage(build.substr(0, build.rfind('/')) + "/images");
	std::string probe = sway->Stage(A11Y_SOURCE_DIR "/tree_probe.py");
	std::string leaks = sway->Stage(A11Y_SOURCE_DIR "/../dock/lsan-process.supp");
	std::unique_ptr<xtest::Process> work = sway->Run({client, "org.example.Work", "work"});
	std::string line;
	while (work->ReadLine(&line, Scaled(10000)) && line.rfind("mapped", 0) != 0) {
	}
	ASSERT_EQ(line.rfind("mapped", 0), 0u) << work->Errors();

	// The dock and the probe share one bus, which ends with them.
	std::string script =
		"\"$1\" >\"$XDG_RUNTIME_DIR/dock.log\" 2>&1 & dock=$!\n"
		"timeout 60 /usr/bin/python3 \"$2\" \"$(basename \"$1\")\"; status=$?\n"
		"kill $dock; wait $dock\n"
		"grep -q 'Sanitizer\\|runtime error' \"$XDG_RUNTIME_DIR/dock.log\" && status=1\n"
		"cat \"$XDG_RUNTIME_DIR/dock.log\" >&2\n"
		"exit $status\n";
	std::unique_ptr<xtest::Process> run = sway->Run(
		{"dbus-run-session", "--", "sh", "-c", script, "probe", dock, probe},
		{"PROBE_CLIENT=" + client + " org.example.Another another",
		 "PROBE_SCREEN=" + std::to_string(kWidth) + "x" + std::to_string(kHeight),
		 "PROBE_POINTER=none", "LSAN_OPTIONS=suppressions=" + leaks});
	int status = run->Wait(Scaled(90000));
	EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
		<< run->Output() << run->Errors();
	EXPECT_NE(run->Output().find("ok: "), std::string::npos) << run->Output();
	if (status == -1)
		run->Signal(SIGKILL);
}

}  // namespace
}  // namespace wltest
