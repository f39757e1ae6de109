// Choosing the desktop at start, against a bare compositor of our own that
// offers only wl_compositor and wl_shm, as GNOME offers neither wlroots
// protocol the dock needs.
#include "Deadline.h"
#include "Harness.h"
#include "TestCompositor.h"
#include "WaylandDesktop.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>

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

// Whether `pid` watches `dir` through inotify: it is waiting for the socket
// there (the icon look-ups watch other directories).
bool Watching(pid_t pid, const std::string& dir)
{
	struct stat watched;
	if (stat(dir.c_str(), &watched) != 0)
		return false;
	std::string proc = "/proc/" + std::to_string(pid);
	DIR* fds = opendir((proc + "/fd").c_str());
	if (fds == nullptr)
		return false;
	bool found = false;
	while (dirent* entry = readdir(fds)) {
		char target[256];
		ssize_t length =
			readlink((proc + "/fd/" + entry->d_name).c_str(), target, sizeof(target) - 1);
		if (length <= 0 || std::string(target, size_t(length)) != "anon_inode:inotify")
			continue;
		// One line per watch: "inotify wd:1 ino:<hex> sdev:...".
		std::ifstream info(proc + "/fdinfo/" + entry->d_name);
		std::string line;
		while (std::getline(info, line)) {
			size_t at = line.find(" ino:");
			found = found || (line.rfind("inotify", 0) == 0 && at != std::string::npos
				&& strtoull(line.c_str() + at + 5, nullptr, 16) == watched.st_ino);
		}
	}
	closedir(fds);
	return found;
}

// A socket file that refuses connections, as a compositor's does between
// its bind and its listen, or as one that died leaves it.
bool MakeRefusingSocket(const std::string& path)
{
	sockaddr_un address = {};
	address.sun_family = AF_UNIX;
	if (path.size() >= sizeof(address.sun_path))
		return false;
	memcpy(address.sun_path, path.c_str(), path.size() + 1);
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
	if (fd >= 0)
		close(fd);
	return bound;
}

// An autostart that runs the dock before its compositor has made the
// socket, or while the socket is there but not yet listening: the dock
// waits instead of taking the X11 fallback at once.
TEST(WaylandStartTest, TheDockWaitsForACompositorThatComesLate)
{
	struct Case {
		const char* what;
		bool refusingSocket;
	} cases[] = {
		{"no socket yet", false},
		{"a socket that refuses", true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		char pattern[] = "/tmp/corvane-late-XXXXXX";
		std::string dir = mkdtemp(pattern);
		if (c.refusingSocket) {
			ASSERT_TRUE(MakeRefusingSocket(dir + "/wayland-late"));
		}
		auto dock = xtest::Process::Start({CORVANE_DOCK},
			{"WAYLAND_DISPLAY=wayland-late", "XDG_RUNTIME_DIR=" + dir, "DISPLAY=:9995",
				"LSAN_OPTIONS=suppressions=" WAYLAND_SOURCE_DIR "/../dock/lsan-process.supp"});
		ASSERT_TRUE(dock);
		ASSERT_TRUE(xtest::WaitFor([&] { return Watching(dock->Pid(), dir) || !dock->Running(); },
			deadline::Scaled(10000)));
		ASSERT_TRUE(dock->Running()) << dock->Errors();
		// A refusing socket is taken over: libwayland replaces a socket
		// whose lock it holds.
		wltest::TestCompositor late(wltest::TestCompositor::kDock, dir, "wayland-late");
		ASSERT_EQ(late.Name(), "wayland-late");
		late.Add("org.example.Editor", "shown");
		EXPECT_TRUE(xtest::WaitFor([&] {
			for (const auto& s : late.LayerSurfaces())
				if (s.mapped && s.nameSpace == "corvane-dock")
					return true;
			return !dock->Running();
		}, deadline::Scaled(10000)));
		EXPECT_TRUE(dock->Running()) << dock->Errors();
		EXPECT_EQ(dock->Errors(), "");
		dock.reset();
	}
}

// WAYLAND_DISPLAY left over in an X session: with no socket there and the X
// display answering, the dock starts on X11 without waiting for the socket.
TEST(WaylandStartTest, AStaleWaylandDisplayBesideAnXDisplayIsNotWaitedFor)
{
	std::unique_ptr<xtest::XServer> x = xtest::XServer::Start();
	ASSERT_TRUE(x);
	std::unique_ptr<xtest::Process> wm = xtest::StartWindowManager("openbox", x->Name());
	ASSERT_TRUE(wm);
	char pattern[] = "/tmp/corvane-stale-XXXXXX";
	std::string dir = mkdtemp(pattern);
	auto dock = xtest::Process::Start({CORVANE_DOCK},
		{"WAYLAND_DISPLAY=wayland-gone", "XDG_RUNTIME_DIR=" + dir, "DISPLAY=" + x->Name(),
			"LSAN_OPTIONS=suppressions=" WAYLAND_SOURCE_DIR "/../dock/lsan-process.supp"});
	ASSERT_TRUE(dock);
	xtest::Display look(x->Name());
	ASSERT_TRUE(look.Ok());
	// Looked at while it starts: a dock waiting for the socket holds an
	// inotify descriptor for as long as the wait lasts.
	bool watched = false;
	EXPECT_TRUE(xtest::WaitFor([&] {
		watched = watched || Watching(dock->Pid(), dir);
		return !look.FindByTitle("dock").empty() || !dock->Running();
	}, deadline::Scaled(20000))) << dock->Errors();
	EXPECT_FALSE(watched) << "the dock waited for a Wayland socket that is not there";
	EXPECT_TRUE(dock->Running()) << dock->Errors();
	dock->Signal(SIGTERM);
	EXPECT_NE(dock->Wait(deadline::Scaled(10000)), -1);
	rmdir(dir.c_str());
}

}  // namespace
