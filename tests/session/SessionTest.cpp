// The dock as a user lives with it on a real display: the control command
// slides it away and back and keeps its word, one dock per display, SIGTERM
// and SIGHUP end it cleanly.
#include "Harness.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using xtest::WaitFor;

class Session : public testing::Test {
protected:
	void SetUp() override
	{
		if (xtest::DockPath().empty())
			GTEST_SKIP() << "corvane-dock is not built";
		char pattern[] = "/tmp/corvane-session-XXXXXX";
		ASSERT_NE(nullptr, mkdtemp(pattern));
		runtime = pattern;
		server = xtest::XServer::Start();
		ASSERT_TRUE(server);
		wm = xtest::StartWindowManager("openbox", server->Name());
		ASSERT_TRUE(wm);
		display = std::make_unique<xtest::Display>(server->Name());
		ASSERT_TRUE(display->Ok());
		client = xtest::TestClient::Start(server->Name());
		ASSERT_TRUE(client);
		client->Create("some work");
	}

	void TearDown() override
	{
		dock.reset();
		client.reset();
		display.reset();
		wm.reset();
		server.reset();
		if (!runtime.empty()) {
			std::string command = "rm -rf '" + runtime + "'";
			EXPECT_EQ(0, system(command.c_str()));
		}
	}

	std::vector<std::string> Environment()
	{
		return {"DISPLAY=" + server->Name(), "XDG_RUNTIME_DIR=" + runtime};
	}

	std::unique_ptr<xtest::Process> StartDock()
	{
		return xtest::Process::Start({xtest::DockPath()}, Environment(), "/");
	}

	// Runs corvane-dock-ctl with `verb`; its exit status.
	int Ctl(const std::string& verb, std::string* errors = nullptr, std::string* output = nullptr)
	{
		std::unique_ptr<xtest::Process> ctl =
			xtest::Process::Start({CORVANE_DOCK_CTL, verb}, Environment());
		int status = ctl->Wait();
		if (errors != nullptr)
			*errors = ctl->Errors();
		if (output != nullptr)
			*output = ctl->Output();
		return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}

	xcb_window_t DockWindow()
	{
		xcb_window_t found = 0;
		WaitFor([&] {
			std::vector<xcb_window_t> windows = display->FindByTitle("dock");
			found = windows.empty() ? 0 : windows.front();
			return found != 0;
		});
		return found;
	}

	// The bar's top edge once it rests: 707 shown, 767 away on a 768-high screen.
	bool RestsWithTopAt(xcb_window_t window, int top, bool viewable)
	{
		return WaitFor([&] {
			xtest::Display::Rect rect;
			return display->Geometry(window, &rect) && rect.y == top
				&& display->Viewable(window) == viewable;
		});
	}

	// Icons in the bar, from its width: 39 pixels each and 11 of frame.
	int Icons(xcb_window_t bar)
	{
		xtest::Display::Rect rect;
		if (!display->Geometry(bar, &rect) || (rect.width - 11) % 39 != 0)
			return -1;
		return (rect.width - 11) / 39;
	}

	static int OpenDescriptors(pid_t pid)
	{
		DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
		if (dir == nullptr)
			return -1;
		int count = 0;
		while (dirent* entry = readdir(dir))
			count += entry->d_name[0] != '.';
		closedir(dir);
		return count;
	}

	std::string SocketDirectory() { return runtime + "/corvane-dock"; }

	// ":N" names the display; the socket's name keeps only safe characters.
	std::string SocketPath()
	{
		return SocketDirectory() + "/application_x-vnd.corvane-dock-tev@_"
			+ server->Name().substr(1);
	}

	bool SocketPresent()
	{
		struct stat st;
		return stat(SocketPath().c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
	}

	std::string runtime;
	std::unique_ptr<xtest::XServer> server;
	std::unique_ptr<xtest::Process> wm;
	std::unique_ptr<xtest::Display> display;
	std::unique_ptr<xtest::TestClient> client;
	std::unique_ptr<xtest::Process> dock;
};

TEST_F(Session, TheControlCommandSlidesTheBarAwayAndBack)
{
	dock = StartDock();
	xcb_window_t bar = DockWindow();
	ASSERT_NE(0u, bar);
	ASSERT_TRUE(RestsWithTopAt(bar, 707, true));

	EXPECT_EQ(0, Ctl("hide"));
	EXPECT_TRUE(RestsWithTopAt(bar, 767, false));
	EXPECT_EQ(0, Ctl("hide")) << "hiding a hidden bar is no error";
	EXPECT_EQ(0, Ctl("show"));
	EXPECT_TRUE(RestsWithTopAt(bar, 707, true));
	EXPECT_TRUE(dock->Running());
}

TEST_F(Session, TheControlCommandSaysSoWhenNoDockRuns)
{
	std::string errors;
	EXPECT_EQ(1, Ctl("show", &errors));
	EXPECT_NE(std::string::npos, errors.find("no dock is running on display " + server->Name()))
		<< errors;
	EXPECT_EQ(2, Ctl("sideways")) << "an unknown verb is a usage error";
}

TEST_F(Session, TheControlCommandExplainsItself)
{
	struct Case {
		const char* argument;
		int status;
		const char* output;   // on standard output
		const char* errors;   // on standard error
	} cases[] = {
		{"--help", 0, "usage: corvane-dock-ctl show|hide", ""},
		{"-h", 0, "usage: corvane-dock-ctl show|hide", ""},
		{"--bogus", 2, "", "usage: corvane-dock-ctl show|hide"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.argument);
		std::string output, errors;
		EXPECT_EQ(c.status, Ctl(c.argument, &errors, &output));
		EXPECT_EQ(c.output[0] == '\0', output.empty()) << output;
		EXPECT_NE(std::string::npos, output.find(c.output)) << output;
		EXPECT_NE(std::string::npos, errors.find(c.errors)) << errors;
	}
}

TEST_F(Session, IdlePeersDoNotSilenceTheControlCommand)
{
	dock = StartDock();
	xcb_window_t bar = DockWindow();
	ASSERT_TRUE(RestsWithTopAt(bar, 707, true));
	// More than the port serves at once, each connected and silent.
	std::vector<int> idle;
	for (int i = 0; i < 20; i++) {
		int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
		ASSERT_GE(fd, 0);
		sockaddr_un address = {};
		address.sun_family = AF_UNIX;
		strncpy(address.sun_path, SocketPath().c_str(), sizeof(address.sun_path) - 1);
		ASSERT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
		idle.push_back(fd);
	}
	std::string errors;
	EXPECT_EQ(0, Ctl("hide", &errors)) << errors;
	EXPECT_TRUE(RestsWithTopAt(bar, 767, false));
	for (int fd : idle)
		close(fd);
	EXPECT_TRUE(dock->Running());
}

TEST_F(Session, ASecondDockOnTheDisplayIsRefused)
{
	dock = StartDock();
	xcb_window_t bar = DockWindow();
	ASSERT_TRUE(RestsWithTopAt(bar, 707, true));
	std::unique_ptr<xtest::Process> second = StartDock();
	int status = second->Wait();
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(1, WEXITSTATUS(status));
	EXPECT_NE(std::string::npos, second->Errors().find("already running on display"))
		<< second->Errors();
	EXPECT_EQ(1u, display->FindByTitle("dock").size()) << "the second one showed a bar";
	EXPECT_TRUE(dock->Running());
	EXPECT_EQ(0, Ctl("hide")) << "the first one still answers";
	EXPECT_TRUE(RestsWithTopAt(bar, 767, false));
}

// SIGHUP too: a terminal closed under a dock started from it.
TEST_F(Session, AQuitSignalEndsTheDockWithStatusZeroAndNoSocketLeft)
{
	for (int signal : {SIGTERM, SIGHUP}) {
		SCOPED_TRACE(strsignal(signal));
		dock = StartDock();
		xcb_window_t bar = DockWindow();
		ASSERT_TRUE(RestsWithTopAt(bar, 707, true));
		ASSERT_TRUE(SocketPresent());
		dock->Signal(signal);
		int status = dock->Wait();
		ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << dock->Errors();
		EXPECT_EQ(0, WEXITSTATUS(status));
		EXPECT_FALSE(SocketPresent());
		EXPECT_TRUE(WaitFor([&] { return display->FindByTitle("dock").empty(); }));
	}
}

// The user told a command failed is never proved wrong: a dock stopped
// while the control command waited does not act on it once it runs again.
TEST_F(Session, ACommandThatTimedOutIsNotCarriedOutLater)
{
	dock = StartDock();
	xcb_window_t bar = DockWindow();
	ASSERT_TRUE(RestsWithTopAt(bar, 707, true));
	dock->Signal(SIGSTOP);
	std::string errors;
	EXPECT_EQ(1, Ctl("hide", &errors));
	EXPECT_NE(std::string::npos, errors.find("did not answer")) << errors;
	dock->Signal(SIGCONT);
	EXPECT_EQ(0, Ctl("sync", &errors)) << errors;
	EXPECT_TRUE(RestsWithTopAt(bar, 707, true));
	// The bar would be on its way down by the next command's answer.
	EXPECT_EQ(0, Ctl("sync", &errors)) << errors;
	xtest::Display::Rect rect;
	ASSERT_TRUE(display->Geometry(bar, &rect));
	EXPECT_EQ(707, rect.y) << "the bar hid after all";
	EXPECT_TRUE(display->Viewable(bar));
	EXPECT_EQ(0, Ctl("hide", &errors)) << errors;
	EXPECT_TRUE(RestsWithTopAt(bar, 767, false));
}

// The dock out of file descriptors: under `ulimit -n 32` the pidfds of 25
// applications use up what is left. The control command must still be
// answered, the limit said once, and the dock must end cleanly after some
// of the applications have gone. Repeated: the end once crashed in one run
// of six.
class OutOfDescriptors : public Session, public testing::WithParamInterface<int> {};

TEST_P(OutOfDescriptors, TheCommandIsAnsweredAndTheDockEndsCleanly)
{
#ifdef SANITIZER_NEEDS_DESCRIPTORS
	GTEST_SKIP() << "UBSan's vptr check needs a pipe of its own and fails every object "
					"once the process is out of descriptors; the plain build runs this";
#endif
	const int kApplications = 25;
	const int kQuitting = 10;
	// The hard limit too, so that raising the soft one cannot undo it.
	dock = xtest::Process::Start(
		{"/bin/sh", "-c", "ulimit -n 32 && exec \"$0\"", xtest::DockPath()}, Environment(), "/");
	xcb_window_t bar = DockWindow();
	ASSERT_NE(0u, bar) << dock->Errors();
	ASSERT_TRUE(RestsWithTopAt(bar, 707, true)) << dock->Errors();
	std::vector<std::unique_ptr<xtest::TestClient>> apps;
	for (int i = 0; i < kApplications; i++) {
		apps.push_back(xtest::TestClient::Start(server->Name()));
		ASSERT_TRUE(apps.back());
		ASSERT_NE(0u, apps.back()->Window("app " + std::to_string(i)));
	}
	ASSERT_TRUE(WaitFor([&] { return OpenDescriptors(dock->Pid()) >= 32; }))
		<< "the dock never ran out: " << OpenDescriptors(dock->Pid()) << " open";
	// Every launch has reached the bar: none slides it back in later.
	ASSERT_TRUE(WaitFor([&] { return Icons(bar) == kApplications; }))
		<< Icons(bar) << " icons";
	ASSERT_TRUE(RestsWithTopAt(bar, 707, true)) << dock->Errors();

	std::string errors;
	EXPECT_EQ(0, Ctl("hide", &errors)) << errors;
	EXPECT_TRUE(RestsWithTopAt(bar, 767, false));
	EXPECT_NE(std::string::npos, dock->Errors().find("out of file descriptors"))
		<< "the limit was not said: " << dock->Errors();

	for (int i = 0; i < kQuitting; i++)
		apps[i]->Quit();
	// At once, while the dock still takes in the quits.
	ASSERT_TRUE(dock->Running()) << dock->Errors();
	dock->Signal(SIGTERM);
	int status = dock->Wait();
	ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << dock->Errors();
	EXPECT_EQ(0, WEXITSTATUS(status)) << dock->Errors();
	std::string said = dock->Errors();
	size_t first = said.find("out of file descriptors");
	EXPECT_EQ(std::string::npos, said.find("out of file descriptors", first + 1))
		<< "said more than once:\n" << said;
}

INSTANTIATE_TEST_SUITE_P(Rounds, OutOfDescriptors, testing::Range(0, 12));

}  // namespace
