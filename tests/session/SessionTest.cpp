// The dock as a user lives with it on a real display: the control command
// slides it away and back, one dock per display, SIGTERM ends it cleanly.
#include "Harness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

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
	int Ctl(const std::string& verb, std::string* errors = nullptr)
	{
		std::unique_ptr<xtest::Process> ctl =
			xtest::Process::Start({CORVANE_DOCK_CTL, verb}, Environment());
		int status = ctl->Wait();
		if (errors != nullptr)
			*errors = ctl->Errors();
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

	std::string SocketDirectory() { return runtime + "/corvane-dock"; }

	bool SocketPresent()
	{
		struct stat st;
		// ":N" names the display; the socket's name keeps only safe characters.
		std::string path = SocketDirectory() + "/application_x-vnd.corvane-dock-tev@_"
			+ server->Name().substr(1);
		return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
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

TEST_F(Session, SigtermEndsTheDockWithStatusZeroAndNoSocketLeft)
{
	dock = StartDock();
	xcb_window_t bar = DockWindow();
	ASSERT_TRUE(RestsWithTopAt(bar, 707, true));
	ASSERT_TRUE(SocketPresent());
	dock->Signal(SIGTERM);
	int status = dock->Wait();
	ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << dock->Errors();
	EXPECT_EQ(0, WEXITSTATUS(status));
	EXPECT_FALSE(SocketPresent());
	EXPECT_TRUE(WaitFor([&] { return display->FindByTitle("dock").empty(); }));
}

}  // namespace
