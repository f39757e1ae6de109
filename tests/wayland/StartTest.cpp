// Choosing the desktop at start, against a bare compositor of our own that
// offers only wl_compositor and wl_shm, as GNOME offers neither wlroots
// protocol the dock needs.
#include "Deadline.h"
#include "Harness.h"
#include "TestCompositor.h"
#include "WaylandDesktop.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace {

TEST(WaylandStartTest, ACompositorWithoutTheProtocolsIsNamedAsSuch)
{
	wltest::TestCompositor bare(wltest::TestCompositor::kBare);
	ASSERT_FALSE(bare.Name().empty());
	std::string error;
	std::vector<std::string> missing;
	auto desk = wayland::WaylandDesktop::Open(bare.Name().c_str(), {}, &error, &missing);
	EXPECT_FALSE(desk);
	EXPECT_EQ(missing, (std::vector<std::string>{"zwlr_layer_shell_v1",
						   "zwlr_foreign_toplevel_manager_v1"}));
	EXPECT_NE(error.find("zwlr_layer_shell_v1"), std::string::npos) << error;
}

TEST(WaylandStartTest, TheDockSaysWhatIsMissingAndWhereItRuns)
{
	wltest::TestCompositor bare(wltest::TestCompositor::kBare);
	ASSERT_FALSE(bare.Name().empty());
	auto dock = xtest::Process::Start({CORVANE_DOCK},
		{"WAYLAND_DISPLAY=" + bare.Name(), "XDG_RUNTIME_DIR=" + bare.RuntimeDir(), "DISPLAY=:9997"});
	ASSERT_TRUE(dock);
	int status = dock->Wait(deadline::Scaled(10000));
	ASSERT_TRUE(WIFEXITED(status)) << status;
	EXPECT_EQ(WEXITSTATUS(status), 1);
	std::string errors = dock->Errors();
	EXPECT_NE(errors.find("does not offer zwlr_layer_shell_v1, zwlr_foreign_toplevel_manager_v1"),
		std::string::npos) << errors;
	EXPECT_NE(errors.find("tested on sway and KWin"), std::string::npos) << errors;
	EXPECT_NE(errors.find("GNOME offers neither without a shell extension"), std::string::npos)
		<< errors;
	// One line, and no fall back to the X display.
	EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

TEST(WaylandStartTest, NoCompositorAtTheNameFallsBackToX11)
{
	char pattern[] = "/tmp/corvane-none-XXXXXX";
	std::string dir = mkdtemp(pattern);
	auto dock = xtest::Process::Start({CORVANE_DOCK},
		{"WAYLAND_DISPLAY=wayland-77", "XDG_RUNTIME_DIR=" + dir, "DISPLAY=:9996"});
	ASSERT_TRUE(dock);
	int status = dock->Wait(deadline::Scaled(10000));
	rmdir(dir.c_str());
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 1);
	EXPECT_NE(dock->Errors().find("cannot open the X display :9996"), std::string::npos)
		<< dock->Errors();
	// After waiting for it, the Wayland display it could not reach is named too.
	EXPECT_NE(dock->Errors().find("the Wayland display wayland-77 did not come (no socket " + dir
				  + "/wayland-77 after 5 s)"),
		std::string::npos) << dock->Errors();
}

// Whether `pid` holds an inotify descriptor: it is waiting for the socket.
bool Watching(pid_t pid)
{
	std::string fds = "/proc/" + std::to_string(pid) + "/fd";
	DIR* dir = opendir(fds.c_str());
	if (dir == nullptr)
		return false;
	bool found = false;
	while (dirent* entry = readdir(dir)) {
		char target[256];
		ssize_t length =
			readlink((fds + "/" + entry->d_name).c_str(), target, sizeof(target) - 1);
		if (length > 0)
			found = found || std::string(target, size_t(length)) == "anon_inode:inotify";
	}
	closedir(dir);
	return found;
}

// An autostart that runs the dock before its compositor has made the socket.
TEST(WaylandStartTest, TheDockWaitsForACompositorThatComesLate)
{
	char pattern[] = "/tmp/corvane-late-XXXXXX";
	std::string dir = mkdtemp(pattern);
	std::unique_ptr<wltest::TestCompositor> late;
	auto dock = xtest::Process::Start({CORVANE_DOCK},
		{"WAYLAND_DISPLAY=wayland-late", "XDG_RUNTIME_DIR=" + dir, "DISPLAY=:9995",
			"LSAN_OPTIONS=suppressions=" WAYLAND_SOURCE_DIR "/../dock/lsan-process.supp"});
	ASSERT_TRUE(dock);
	ASSERT_TRUE(xtest::WaitFor([&] { return Watching(dock->Pid()) || !dock->Running(); },
		deadline::Scaled(10000)));
	ASSERT_TRUE(dock->Running()) << dock->Errors();
	late = std::make_unique<wltest::TestCompositor>(wltest::TestCompositor::kDock, dir,
		"wayland-late");
	ASSERT_EQ(late->Name(), "wayland-late");
	late->Add("org.example.Editor", "shown");
	EXPECT_TRUE(xtest::WaitFor([&] {
		for (const auto& s : late->LayerSurfaces())
			if (s.mapped && s.nameSpace == "corvane-dock")
				return true;
		return !dock->Running();
	}, deadline::Scaled(10000)));
	EXPECT_TRUE(dock->Running()) << dock->Errors();
	EXPECT_EQ(dock->Errors(), "");
	dock.reset();
}

}  // namespace
