// dockprobe: the X side of the dock comparison, one figure per command.
//
//   dockprobe start CMD ARGS...   runs CMD in its own session and prints
//                                 "pid P window W ms T": the time from the
//                                 exec to the first window mapped by a new
//                                 client (a process not seen before).
//   dockprobe react WINDOW N      N times: maps a new client window and
//                                 prints the ms from its MapNotify to the
//                                 first change of WINDOW's pixels or size,
//                                 polled with GetImage; then destroys it.
//   dockprobe move SECONDS        moves the pointer through XTest at 100
//                                 events a second over the screen's top half.
//   dockprobe cycle N             N launch-and-quit cycles of a small client
//                                 (a window mapped, kept 500 ms, destroyed).
#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

xcb_connection_t* c;
xcb_screen_t* screen;

double Now()
{
	timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void Sync() { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

uint32_t PidOf(xcb_window_t w)
{
	xcb_res_client_id_spec_t spec{w, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
	xcb_res_query_client_ids_reply_t* r =
		xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &spec), nullptr);
	uint32_t pid = 0;
	if (r != nullptr) {
		for (auto it = xcb_res_query_client_ids_ids_iterator(r); it.rem > 0;
			 xcb_res_client_id_value_next(&it))
			if (xcb_res_client_id_value_value_length(it.data) >= 1)
				pid = *xcb_res_client_id_value_value(it.data);
		free(r);
	}
	return pid;
}

std::set<uint32_t> KnownPids()
{
	std::set<uint32_t> pids;
	xcb_res_query_clients_reply_t* r =
		xcb_res_query_clients_reply(c, xcb_res_query_clients(c), nullptr);
	if (r == nullptr)
		return pids;
	for (auto it = xcb_res_query_clients_clients_iterator(r); it.rem > 0;
		 xcb_res_client_next(&it))
		pids.insert(PidOf(it.data->resource_base));
	free(r);
	return pids;
}

int Start(char** argv)
{
	uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
	xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
	std::set<uint32_t> known = KnownPids();
	Sync();
	double t0 = Now();
	pid_t pid = fork();
	if (pid == 0) {
		// Our output is read to its end: the dock must not hold it open.
		int devnull = open("/dev/null", O_RDWR);
		dup2(devnull, 1);
		dup2(devnull, 2);
		setsid();
		execvp(argv[0], argv);
		_exit(127);
	}
	while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
		if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
			auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
			double t = Now();
			uint32_t owner = PidOf(m->window);
			if (known.count(owner) == 0) {
				printf("pid %d window 0x%x ms %.1f\n", pid, m->window, t - t0);
				free(e);
				return 0;
			}
		}
		free(e);
		if (Now() - t0 > 30000)
			break;
	}
	printf("pid %d window 0 ms -1\n", pid);
	return 1;
}

// A cheap fingerprint of what the window shows, with its size.
uint64_t Look(xcb_window_t w)
{
	xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
	if (g == nullptr)
		return 0;
	uint64_t hash = 1469598103934665603ull ^ (uint64_t(g->width) << 16 | g->height);
	xcb_get_image_reply_t* image = xcb_get_image_reply(c,
		xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, g->width, g->height, ~0u), nullptr);
	free(g);
	if (image != nullptr) {
		const uint8_t* p = xcb_get_image_data(image);
		for (int i = 0; i < xcb_get_image_data_length(image); i++)
			hash = (hash ^ p[i]) * 1099511628211ull;
		free(image);
	}
	return hash;
}

xcb_window_t Client(const char* name)
{
	xcb_window_t w = xcb_generate_id(c);
	uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
	xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 100, 100, 200, 120, 0,
		XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
		values);
	xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
		strlen(name), name);
	const char cls[] = "dockprobe\0Dockprobe";
	xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
		sizeof(cls), cls);
	return w;
}

void WaitMapped(xcb_window_t w)
{
	while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
		bool mapped = (e->response_type & 0x7f) == XCB_MAP_NOTIFY
			&& reinterpret_cast<xcb_map_notify_event_t*>(e)->window == w;
		free(e);
		if (mapped)
			return;
	}
}

void Pause(double ms)
{
	double end = Now() + ms;
	while (Now() < end) {
		usleep(1000);
		while (xcb_generic_event_t* e = xcb_poll_for_event(c))
			free(e);
	}
}

int React(xcb_window_t dock, int n)
{
	for (int i = 0; i < n; i++) {
		uint64_t before = Look(dock);
		xcb_window_t w = Client("dockprobe react");
		xcb_map_window(c, w);
		xcb_flush(c);
		WaitMapped(w);
		double t0 = Now();
		double t = -1;
		while (Now() - t0 < 5000) {
			if (Look(dock) != before) {
				t = Now() - t0;
				break;
			}
		}
		printf("react %.2f\n", t);
		fflush(stdout);
		Pause(1000);   // the dock's glides end before the next
		xcb_destroy_window(c, w);
		xcb_flush(c);
		Pause(1000);
	}
	return 0;
}

int Move(double seconds)
{
	double t0 = Now();
	int i = 0;
	while (Now() - t0 < seconds * 1000) {
		int x = 50 + (i * 7) % 600, y = 50 + (i * 3) % 250;
		xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen->root, int16_t(x),
			int16_t(y), 0);
		xcb_flush(c);
		i++;
		double next = t0 + i * 10.0;
		while (Now() < next)
			usleep(500);
	}
	Sync();
	printf("moves %d\n", i);
	return 0;
}

int Cycle(int n)
{
	for (int i = 0; i < n; i++) {
		xcb_window_t w = Client("dockprobe cycle");
		xcb_map_window(c, w);
		xcb_flush(c);
		WaitMapped(w);
		Pause(500);
		xcb_destroy_window(c, w);
		xcb_flush(c);
		Pause(500);
	}
	printf("cycles %d\n", n);
	return 0;
}

}  // namespace

int main(int argc, char** argv)
{
	c = xcb_connect(nullptr, nullptr);
	if (argc < 2 || xcb_connection_has_error(c)) {
		fprintf(stderr, "usage: dockprobe start|react|move|cycle ... (with DISPLAY set)\n");
		return 2;
	}
	screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
	std::string command = argv[1];
	if (command == "start" && argc > 2)
		return Start(argv + 2);
	if (command == "react" && argc == 4)
		return React(xcb_window_t(strtoul(argv[2], nullptr, 0)), atoi(argv[3]));
	if (command == "move" && argc == 3)
		return Move(atof(argv[2]));
	if (command == "cycle" && argc == 3)
		return Cycle(atoi(argv[2]));
	fprintf(stderr, "dockprobe: bad command\n");
	return 2;
}
