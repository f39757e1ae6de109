// dockprobe: the X side of the dock comparison, one figure per command.
// Every wait has a deadline: a dock that never shows what is waited for is
// reported as "n/a" with the reason, and the probe exits 1.
//
//   dockprobe start LOG CMD ARGS...  runs CMD in its own session (output to
//                                    LOG) and prints "pid P window W ms T": the
//                                    time from the exec to the first window
//                                    mapped by a client not seen before, also
//                                    inside a window manager's frame.
//   dockprobe client NAME            one client: maps a window named NAME,
//                                    prints "ready", lives until stdin closes.
//   dockprobe react WINDOW N         N times: a new client process maps a
//                                    window; prints the ms from its MapNotify
//                                    to the first change of WINDOW's pixels or
//                                    size, polled with GetImage; then it quits.
//   dockprobe move SECONDS [WINDOW]  moves the pointer through XTest at 100
//                                    events a second over the screen's top half,
//                                    or over WINDOW's inside.
//   dockprobe cycle N [KEEP PAUSE [AT_ONCE]]
//                                    N launch-and-quit cycles of a client
//                                    process (mapped, kept KEEP ms, gone, then
//                                    PAUSE ms; 500 and 500 by default), AT_ONCE
//                                    clients at a time (1 by default).
//   dockprobe frames WINDOW SECONDS  prints "configure MS X Y W H" for every
//                                    ConfigureNotify of WINDOW over SECONDS,
//                                    MS on the monotonic clock as received.
//   dockprobe largest PID            "window W": PID's largest viewable window,
//                                    the one that shows the dock
//   dockprobe resources PID          the X resources of PID's clients (XRes):
//                                    "resources N pixmap-bytes B TYPE=COUNT...".
#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

const double kStartDeadline = 20000;
const double kMapDeadline = 5000;
const double kChangeDeadline = 5000;

xcb_connection_t* c;
xcb_screen_t* screen;

double Now()
{
	timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void Sync() { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

// The next event, or null once `deadline` (a Now() value) has passed or the
// connection has gone.
xcb_generic_event_t* NextEvent(double deadline)
{
	for (;;) {
		if (xcb_generic_event_t* e = xcb_poll_for_event(c))
			return e;
		if (xcb_connection_has_error(c))
			return nullptr;
		double left = deadline - Now();
		if (left <= 0)
			return nullptr;
		pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
		poll(&p, 1, int(left) + 1);
	}
}

uint32_t PidOf(xcb_window_t w)
{
	xcb_res_client_id_spec_t query{w, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
	xcb_res_query_client_ids_reply_t* r =
		xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &query), nullptr);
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

bool Viewable(xcb_window_t w)
{
	xcb_get_window_attributes_reply_t* a =
		xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
	bool viewable = a != nullptr && a->map_state == XCB_MAP_STATE_VIEWABLE;
	free(a);
	return viewable;
}

// A viewable window at or under `w` owned by a client not in `known`, or 0.
// A window manager maps its own frame on the root: the dock's window is then
// a child of it, and only the frame's MapNotify reaches the root.
xcb_window_t NewClientWindow(xcb_window_t w, const std::set<uint32_t>& known, int depth)
{
	if (known.count(PidOf(w)) == 0 && Viewable(w))
		return w;
	if (depth == 0)
		return 0;
	xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
	xcb_window_t found = 0;
	if (tree != nullptr) {
		xcb_window_t* children = xcb_query_tree_children(tree);
		for (int i = 0; i < xcb_query_tree_children_length(tree) && found == 0; i++)
			found = NewClientWindow(children[i], known, depth - 1);
		free(tree);
	}
	return found;
}

// The largest viewable window at or under `w` whose client is `pid`: a dock
// may map small helper windows before, or beside, the one that shows it.
void LargestOf(xcb_window_t w, uint32_t pid, int depth, xcb_window_t* best, uint32_t* area)
{
	if (PidOf(w) == pid && Viewable(w)) {
		xcb_get_geometry_reply_t* g =
			xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
		if (g != nullptr && uint32_t(g->width) * g->height > *area) {
			*area = uint32_t(g->width) * g->height;
			*best = w;
		}
		free(g);
	}
	if (depth == 0)
		return;
	xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
	if (tree == nullptr)
		return;
	xcb_window_t* children = xcb_query_tree_children(tree);
	for (int i = 0; i < xcb_query_tree_children_length(tree); i++)
		LargestOf(children[i], pid, depth - 1, best, area);
	free(tree);
}

int Largest(uint32_t pid)
{
	xcb_window_t best = 0;
	uint32_t area = 0;
	LargestOf(screen->root, pid, 3, &best, &area);
	if (best == 0) {
		printf("largest n/a no viewable window of %u\n", pid);
		return 1;
	}
	printf("window 0x%x\n", best);
	return 0;
}

int Start(const char* log, char** argv)
{
	uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
	xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
	std::set<uint32_t> known = KnownPids();
	Sync();
	double t0 = Now();
	pid_t pid = fork();
	if (pid == 0) {
		// Our output is read to its end: the dock must not hold it open.
		int out = open(log, O_WRONLY | O_CREAT | O_TRUNC, 0644);
		if (out < 0)
			out = open("/dev/null", O_RDWR);
		dup2(out, 1);
		dup2(out, 2);
		setsid();
		execvp(argv[0], argv);
		_exit(127);
	}
	double deadline = t0 + kStartDeadline;
	while (xcb_generic_event_t* e = NextEvent(deadline)) {
		bool mapped = (e->response_type & 0x7f) == XCB_MAP_NOTIFY;
		xcb_window_t w = mapped ? reinterpret_cast<xcb_map_notify_event_t*>(e)->window : 0;
		free(e);
		if (!mapped)
			continue;
		double t = Now();
		if (xcb_window_t found = NewClientWindow(w, known, 3)) {
			printf("pid %d window 0x%x ms %.1f\n", pid, found, t - t0);
			return 0;
		}
	}
	int status;
	const char* reason = waitpid(pid, &status, WNOHANG) == pid
		? "it exited before mapping a window" : "no window of it mapped within 20 s";
	printf("pid %d n/a %s\n", pid, reason);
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

xcb_window_t CreateClientWindow(const char* name)
{
	xcb_window_t w = xcb_generate_id(c);
	uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
	xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 100, 100, 200, 120, 0,
		XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
		values);
	xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
		strlen(name), name);
	// Each process its own application, in every dock's grouping: its own
	// pid and its own class.
	std::string instance = "dockprobe-" + std::to_string(getpid());
	std::string cls = instance + '\0' + "Dockprobe-" + std::to_string(getpid()) + '\0';
	xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
		cls.size(), cls.data());
	const char pidName[] = "_NET_WM_PID";
	xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c,
		xcb_intern_atom(c, 0, strlen(pidName), pidName), nullptr);
	if (atom != nullptr) {
		uint32_t pid = getpid();
		xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom->atom, XCB_ATOM_CARDINAL, 32, 1,
			&pid);
		free(atom);
	}
	return w;
}

// False when `w` was not mapped by the deadline.
bool WaitMapped(xcb_window_t w)
{
	double deadline = Now() + kMapDeadline;
	while (xcb_generic_event_t* e = NextEvent(deadline)) {
		bool mapped = (e->response_type & 0x7f) == XCB_MAP_NOTIFY
			&& reinterpret_cast<xcb_map_notify_event_t*>(e)->window == w;
		free(e);
		if (mapped)
			return true;
	}
	return false;
}

void Pause(double ms)
{
	double end = Now() + ms;
	while (xcb_generic_event_t* e = NextEvent(end))
		free(e);
}

// A client process of its own, as a launched application is: it maps one
// window and writes the time of its MapNotify to `report` (0 if it timed
// out), then lives until `hold` has a byte or closes, or for `keepMs`.
pid_t SpawnClient(const char* name, int report, int hold, double keepMs)
{
	pid_t pid = fork();
	if (pid != 0)
		return pid;
	c = xcb_connect(nullptr, nullptr);
	if (xcb_connection_has_error(c))
		_exit(1);
	screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
	xcb_window_t w = CreateClientWindow(name);
	xcb_map_window(c, w);
	xcb_flush(c);
	double mapped = WaitMapped(w) ? Now() : 0;
	if (report >= 0 && write(report, &mapped, sizeof mapped) != sizeof mapped)
		_exit(1);
	if (hold >= 0) {
		pollfd p{hold, POLLIN, 0};
		poll(&p, 1, int(keepMs));
	} else {
		Pause(keepMs);
	}
	xcb_disconnect(c);
	_exit(0);
}

bool Reap(pid_t pid, double ms)
{
	double deadline = Now() + ms;
	int status;
	while (waitpid(pid, &status, WNOHANG) == 0) {
		if (Now() > deadline) {
			kill(pid, SIGKILL);
			waitpid(pid, &status, 0);
			return false;
		}
		usleep(1000);
	}
	return true;
}

bool ReadWithin(int fd, void* out, size_t size, double ms)
{
	pollfd p{fd, POLLIN, 0};
	return poll(&p, 1, int(ms)) == 1 && read(fd, out, size) == ssize_t(size);
}

int React(xcb_window_t dock, int n)
{
	for (int i = 0; i < n; i++) {
		uint64_t before = Look(dock);
		int report[2], hold[2];
		if (pipe(report) != 0 || pipe(hold) != 0)
			return 1;
		pid_t pid = SpawnClient("dockprobe react", report[1], hold[0], 60000);
		close(report[1]);
		close(hold[0]);
		double t0 = 0;
		if (!ReadWithin(report[0], &t0, sizeof t0, kMapDeadline) || t0 == 0) {
			printf("react n/a the client's window was never mapped\n");
		} else {
			double t = -1;
			while (Now() - t0 < kChangeDeadline) {
				if (Look(dock) != before) {
					t = Now() - t0;
					break;
				}
			}
			if (t < 0)
				printf("react n/a no change of the dock's window within 5 s\n");
			else
				printf("react %.2f\n", t);
		}
		fflush(stdout);
		Pause(1000);   // the dock's glides end before the next
		close(hold[1]);
		close(report[0]);
		Reap(pid, 5000);
		Pause(1000);
	}
	return 0;
}

// The area the pointer moves over: the screen's top half, or a window's
// inside (on the root, 2 pixels in from its edges).
struct Area {
	int x = 50, y = 50, width = 600, height = 250;
};

bool AreaOf(xcb_window_t w, Area* area)
{
	xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
	if (g == nullptr)
		return false;
	xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(c,
		xcb_translate_coordinates(c, w, screen->root, 0, 0), nullptr);
	bool ok = t != nullptr && g->width > 4 && g->height > 4;
	if (ok)
		*area = {t->dst_x + 2, t->dst_y + 2, g->width - 4, g->height - 4};
	free(t);
	free(g);
	return ok;
}

int Move(double seconds, Area area)
{
	double t0 = Now();
	int i = 0;
	while (Now() - t0 < seconds * 1000) {
		int x = area.x + (i * 7) % area.width, y = area.y + (i * 3) % area.height;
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

int Cycle(int n, double keepMs, double pauseMs, int atOnce)
{
	int done = 0;
	for (int i = 0; i < n; i += atOnce) {
		std::vector<pid_t> group;
		for (int k = 0; k < atOnce && i + k < n; k++)
			group.push_back(SpawnClient("dockprobe cycle", -1, -1, keepMs));
		for (pid_t pid : group) {
			if (Reap(pid, keepMs + kMapDeadline + 1000))
				done++;
		}
		Pause(pauseMs);
	}
	printf("cycles %d\n", done);
	return done == n ? 0 : 1;
}

int Frames(xcb_window_t w, double seconds)
{
	uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
	xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &mask);
	Sync();
	printf("ready\n");
	fflush(stdout);
	double end = Now() + seconds * 1000;
	while (xcb_generic_event_t* e = NextEvent(end)) {
		double t = Now();
		if ((e->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) {
			auto* n = reinterpret_cast<xcb_configure_notify_event_t*>(e);
			if (n->window == w)
				printf("configure %.3f %d %d %d %d%s\n", t, n->x, n->y, n->width, n->height,
					(e->response_type & 0x80) ? " synthetic" : "");
		}
		free(e);
	}
	fflush(stdout);
	return 0;
}

std::string AtomName(xcb_atom_t atom)
{
	xcb_get_atom_name_reply_t* r = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom),
		nullptr);
	if (r == nullptr)
		return std::to_string(atom);
	std::string name(xcb_get_atom_name_name(r), xcb_get_atom_name_name_length(r));
	free(r);
	return name;
}

int Resources(uint32_t pid)
{
	xcb_res_query_clients_reply_t* clients =
		xcb_res_query_clients_reply(c, xcb_res_query_clients(c), nullptr);
	if (clients == nullptr) {
		printf("resources n/a no XRes\n");
		return 1;
	}
	long total = 0, pixmapBytes = 0;
	std::string types;
	int found = 0;
	for (auto it = xcb_res_query_clients_clients_iterator(clients); it.rem > 0;
		 xcb_res_client_next(&it)) {
		uint32_t base = it.data->resource_base;
		if (PidOf(base) != pid)
			continue;
		found++;
		xcb_res_query_client_resources_reply_t* r = xcb_res_query_client_resources_reply(c,
			xcb_res_query_client_resources(c, base), nullptr);
		if (r != nullptr) {
			for (auto t = xcb_res_query_client_resources_types_iterator(r); t.rem > 0;
				 xcb_res_type_next(&t)) {
				total += t.data->count;
				types += " " + AtomName(t.data->resource_type) + "=" + std::to_string(t.data->count);
			}
			free(r);
		}
		xcb_res_query_client_pixmap_bytes_reply_t* b = xcb_res_query_client_pixmap_bytes_reply(
			c, xcb_res_query_client_pixmap_bytes(c, base), nullptr);
		if (b != nullptr) {
			pixmapBytes += b->bytes;
			free(b);
		}
	}
	free(clients);
	if (found == 0) {
		printf("resources n/a no client of pid %u\n", pid);
		return 1;
	}
	printf("resources %ld pixmap-bytes %ld clients %d%s\n", total, pixmapBytes, found,
		types.c_str());
	return 0;
}

// One of the session's standing clients, until the bench closes our stdin.
int Client(const char* name)
{
	xcb_window_t w = CreateClientWindow(name);
	xcb_map_window(c, w);
	xcb_flush(c);
	printf(WaitMapped(w) ? "ready\n" : "n/a never mapped\n");
	fflush(stdout);
	char byte;
	while (read(0, &byte, 1) > 0) {
	}
	return 0;
}

}  // namespace

int main(int argc, char** argv)
{
	c = xcb_connect(nullptr, nullptr);
	if (argc < 2 || xcb_connection_has_error(c)) {
		fprintf(stderr, "usage: dockprobe start|client|react|move|cycle|resources ... (with DISPLAY set)\n");
		return 2;
	}
	screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
	std::string command = argv[1];
	if (command == "start" && argc > 3)
		return Start(argv[2], argv + 3);
	if (command == "client" && argc == 3)
		return Client(argv[2]);
	if (command == "react" && argc == 4)
		return React(xcb_window_t(strtoul(argv[2], nullptr, 0)), atoi(argv[3]));
	if (command == "move" && argc == 3)
		return Move(atof(argv[2]), Area());
	if (command == "move" && argc == 4) {
		Area area;
		if (!AreaOf(xcb_window_t(strtoul(argv[3], nullptr, 0)), &area)) {
			printf("move n/a no such window, or too small\n");
			return 1;
		}
		return Move(atof(argv[2]), area);
	}
	if (command == "cycle" && argc == 3)
		return Cycle(atoi(argv[2]), 500, 500, 1);
	if (command == "cycle" && (argc == 5 || argc == 6))
		return Cycle(atoi(argv[2]), atof(argv[3]), atof(argv[4]),
			argc == 6 ? std::max(1, atoi(argv[5])) : 1);
	if (command == "frames" && argc == 4)
		return Frames(xcb_window_t(strtoul(argv[2], nullptr, 0)), atof(argv[3]));
	if (command == "largest" && argc == 3)
		return Largest(uint32_t(strtoul(argv[2], nullptr, 0)));
	if (command == "resources" && argc == 3)
		return Resources(uint32_t(strtoul(argv[2], nullptr, 0)));
	fprintf(stderr, "dockprobe: bad command\n");
	return 2;
}
