// Choosing the desktop at start, against a bare compositor of our own that
// offers only wl_compositor and wl_shm, as GNOME offers neither wlroots
// protocol the dock needs.
#include "Harness.h"
#include "WaylandDesktop.h"

#include <gtest/gtest.h>
#include <wayland-server.h>

#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

void BindNothing(wl_client* client, void*, uint32_t version, uint32_t id)
{
	// Objects with no requests handled: the dock must fail before it asks anything.
	wl_resource_create(client, &wl_compositor_interface, int(version), id);
}

void BindShm(wl_client* client, void*, uint32_t version, uint32_t id)
{
	wl_resource_create(client, &wl_shm_interface, int(version), id);
}

class BareCompositor {
public:
	BareCompositor()
	{
		char pattern[] = "/tmp/corvane-bare-XXXXXX";
		dir = mkdtemp(pattern);
		setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
		display = wl_display_create();
		wl_global_create(display, &wl_compositor_interface, 4, nullptr, BindNothing);
		wl_global_create(display, &wl_shm_interface, 1, nullptr, BindShm);
		const char* socket = wl_display_add_socket_auto(display);
		name = socket != nullptr ? socket : "";
		thread = std::thread([this] {
			wl_event_loop* loop = wl_display_get_event_loop(display);
			while (!stop) {
				wl_event_loop_dispatch(loop, 50);
				wl_display_flush_clients(display);
			}
		});
	}
	~BareCompositor()
	{
		stop = true;
		thread.join();
		// A client whose hang-up the loop had not read yet is still ours.
		wl_display_destroy_clients(display);
		wl_display_destroy(display);
		std::string command = "rm -rf '" + dir + "'";
		(void)!system(command.c_str());
	}
	std::string dir, name;

private:
	wl_display* display = nullptr;
	std::thread thread;
	std::atomic<bool> stop{false};
};

TEST(WaylandStartTest, ACompositorWithoutTheProtocolsIsNamedAsSuch)
{
	BareCompositor bare;
	ASSERT_FALSE(bare.name.empty());
	std::string error;
	std::vector<std::string> missing;
	auto desk = wayland::WaylandDesktop::Open(bare.name.c_str(), {}, &error, &missing);
	EXPECT_FALSE(desk);
	EXPECT_EQ(missing, (std::vector<std::string>{"zwlr_layer_shell_v1",
						   "zwlr_foreign_toplevel_manager_v1"}));
	EXPECT_NE(error.find("zwlr_layer_shell_v1"), std::string::npos) << error;
}

TEST(WaylandStartTest, TheDockSaysWhatIsMissingAndWhereItRuns)
{
	BareCompositor bare;
	ASSERT_FALSE(bare.name.empty());
	auto dock = xtest::Process::Start({CORVANE_DOCK},
		{"WAYLAND_DISPLAY=" + bare.name, "XDG_RUNTIME_DIR=" + bare.dir, "DISPLAY=:9997"});
	ASSERT_TRUE(dock);
	int status = dock->Wait(deadline::Scaled(10000));
	ASSERT_TRUE(WIFEXITED(status)) << status;
	EXPECT_EQ(WEXITSTATUS(status), 1);
	std::string errors = dock->Errors();
	EXPECT_NE(errors.find("does not offer zwlr_layer_shell_v1, zwlr_foreign_toplevel_manager_v1"),
		std::string::npos) << errors;
	EXPECT_NE(errors.find("sway, Hyprland, labwc, Wayfire, river, niri"), std::string::npos)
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
}

}  // namespace
