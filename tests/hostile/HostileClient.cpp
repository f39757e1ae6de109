// hostile-client: an X client that does one bad thing to whoever watches it.
//
//   hostile-client SCENARIO [--be-manager]
//
// With --be-manager it also publishes what an EWMH window manager would (the
// check window and a client list holding its window), for inputs that bring
// real window managers down.
//
// It sets up its scenario, makes sure the server has it (a round trip) and
// prints "ready 0xWINDOW". Scenarios that keep going (floods, storms) run
// until a line "stop" arrives on standard input, then print "stopped N" with
// the number of changes made. The client stays connected until "quit" or the
// end of its input, except "pid-gone", whose window outlives it.
#include <xcb/xcb.h>

#include "XcbClient.h"

#include <poll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

xcb_connection_t* connection;
xcb_screen_t* screen;

xcb_atom_t Atom(const std::string& name)
{
	return xcbclient::Atom(connection, name);
}

void Sync()
{
	xcbclient::Sync(connection);
}

// Any type, any format, any length: big values go in pieces under the
// request size limit.
void Prop(xcb_window_t w, const std::string& name, xcb_atom_t type, uint8_t format,
	const void* data, size_t bytes)
{
	const size_t chunk = 1 << 18;
	size_t unit = format / 8;
	const uint8_t* p = static_cast<const uint8_t*>(data);
	size_t at = 0;
	do {
		size_t n = std::min(chunk, bytes - at);
		xcb_change_property(connection, at == 0 ? XCB_PROP_MODE_REPLACE : XCB_PROP_MODE_APPEND, w,
			Atom(name), type, format, uint32_t(n / unit), p + at);
		at += n;
	} while (at < bytes);
}

void Text(xcb_window_t w, const std::string& name, xcb_atom_t type, const std::string& text)
{
	Prop(w, name, type, 8, text.data(), text.size());
}

void Longs(xcb_window_t w, const std::string& name, xcb_atom_t type,
	const std::vector<uint32_t>& values)
{
	Prop(w, name, type, 32, values.data(), values.size() * 4);
}

xcb_atom_t Utf8() { return Atom("UTF8_STRING"); }

// An ordinary top-level window, as a toolkit would make it, not yet mapped.
xcb_window_t Create(const std::string& title)
{
	xcb_window_t w = xcb_generate_id(connection);
	uint32_t values[] = {screen->white_pixel};
	xcb_create_window(connection, XCB_COPY_FROM_PARENT, w, screen->root, 60, 60, 240, 140, 0,
		XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
	Text(w, "_NET_WM_NAME", Utf8(), title);
	Text(w, "WM_NAME", XCB_ATOM_STRING, title);
	Text(w, "WM_CLASS", XCB_ATOM_STRING, std::string("hostile-client\0Hostile-client\0", 30));
	Longs(w, "_NET_WM_PID", XCB_ATOM_CARDINAL, {uint32_t(getpid())});
	char host[256] = {};
	gethostname(host, sizeof(host) - 1);
	Text(w, "WM_CLIENT_MACHINE", XCB_ATOM_STRING, host);
	return w;
}

std::vector<uint32_t> Icon(uint32_t width, uint32_t height, size_t pixels, uint32_t argb)
{
	std::vector<uint32_t> data{width, height};
	data.resize(2 + pixels, argb);
	return data;
}

bool Listed(xcb_window_t w)
{
	xcb_get_property_reply_t* reply = xcb_get_property_reply(connection,
		xcb_get_property(connection, 0, screen->root, Atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0,
			1 << 16),
		nullptr);
	bool listed = false;
	if (reply != nullptr && reply->format == 32) {
		const uint32_t* ids = static_cast<const uint32_t*>(xcb_get_property_value(reply));
		for (int i = 0; i < xcb_get_property_value_length(reply) / 4; i++)
			listed = listed || ids[i] == w;
	}
	free(reply);
	return listed;
}

void WaitListed(xcb_window_t w)
{
	for (int i = 0; i < 2000 && !Listed(w); i++)
		usleep(5000);
}

// --- one-shot scenarios: the window as set up, then mapped ---

using Setup = std::function<void(xcb_window_t)>;

const std::map<std::string, Setup>& Scenarios()
{
	static const std::map<std::string, Setup> scenarios{
		{"icon-overflow", [](xcb_window_t w) {
			 // 65536 x 65537 wraps to 65536 in 32 bits.
			 Longs(w, "_NET_WM_ICON", XCB_ATOM_CARDINAL, Icon(0x10000, 0x10001, 65536, ~0u));
		 }},
		{"icon-short", [](xcb_window_t w) {
			 Longs(w, "_NET_WM_ICON", XCB_ATOM_CARDINAL, Icon(64, 64, 100, 0xffff0000));
		 }},
		{"icon-zero", [](xcb_window_t w) {
			 std::vector<uint32_t> data{0, 0, 0, 5, 5, 0};
			 Longs(w, "_NET_WM_ICON", XCB_ATOM_CARDINAL, data);
		 }},
		{"icon-huge", [](xcb_window_t w) {
			 // The largest side we take, whole, after one claimed far beyond it.
			 std::vector<uint32_t> data = Icon(1024, 1024, 1024 * 1024, 0xff00ff00);
			 std::vector<uint32_t> claimed = Icon(100000, 100000, 1000, 0xff0000ff);
			 data.insert(data.end(), claimed.begin(), claimed.end());
			 Longs(w, "_NET_WM_ICON", XCB_ATOM_CARDINAL, data);
		 }},
		{"icon-wrong-format", [](xcb_window_t w) {
			 Text(w, "_NET_WM_ICON", XCB_ATOM_STRING, std::string("\x10\0\0\0\x10\0\0", 7));
		 }},
		{"title-megabyte", [](xcb_window_t w) {
			 std::string title;
			 while (title.size() < (1 << 20))
				 title += "\xe2\x82\xac long title ";
			 Text(w, "_NET_WM_NAME", Utf8(), title);
			 Text(w, "WM_NAME", XCB_ATOM_STRING, std::string(1 << 20, '\xe9'));
		 }},
		{"title-invalid-utf8", [](xcb_window_t w) {
			 Text(w, "_NET_WM_NAME", Utf8(),
				 "\xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80 \xff\xfe \xe2\x82 trunc\xe2");
			 Text(w, "WM_NAME", Utf8(), "\x80\x81\x82");
		 }},
		{"title-controls-bidi", [](xcb_window_t w) {
			 Text(w, "_NET_WM_NAME", Utf8(),
				 "\x1b[31mred\x07\x08\x7f \xe2\x80\xae\xe2\x80\xae" "evil\xe2\x80\xac \xe2\x81\xa6"
				 "\xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a \xc2\x85\xe2\x80\x8b\xef\xbb\xbf" " end");
		 }},
		{"class-missing", [](xcb_window_t w) {
			 xcb_delete_property(connection, w, XCB_ATOM_WM_CLASS);
		 }},
		{"class-unterminated", [](xcb_window_t w) {
			 Text(w, "WM_CLASS", XCB_ATOM_STRING, "instance-without-end");
		 }},
		{"class-half", [](xcb_window_t w) {
			 Text(w, "WM_CLASS", XCB_ATOM_STRING, std::string("inst\0Cla", 8));
		 }},
		{"wrong-types", [](xcb_window_t w) {
			 Text(w, "_NET_WM_NAME", XCB_ATOM_INTEGER, "not utf8 by type");
			 Longs(w, "WM_NAME", XCB_ATOM_ATOM, {1, 2, 3});
			 Text(w, "_NET_WM_STATE", XCB_ATOM_STRING, "_NET_WM_STATE_HIDDEN");
			 uint16_t shorts[] = {1, 2, 3};
			 Prop(w, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, 16, shorts, sizeof(shorts));
			 Text(w, "WM_STATE", Atom("WM_STATE"), "\x03");
			 Text(w, "_NET_WM_PID", XCB_ATOM_CARDINAL, "\x01");
			 Prop(w, "WM_CLIENT_LEADER", XCB_ATOM_WINDOW, 16, shorts, sizeof(shorts));
			 Longs(w, "WM_CLASS", XCB_ATOM_CARDINAL, {0x41414141, 0});
			 Text(w, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL, "\xff");
			 Text(w, "WM_HINTS", Atom("WM_HINTS"), "garbage");
			 Text(w, "WM_CLIENT_MACHINE", XCB_ATOM_STRING, std::string(1 << 16, 'm'));
		 }},
		{"pid-other", [](xcb_window_t w) {
			 Longs(w, "_NET_WM_PID", XCB_ATOM_CARDINAL, {1});
		 }},
		{"pid-gone", [](xcb_window_t w) {
			 pid_t child = fork();
			 if (child == 0)
				 _exit(0);
			 waitpid(child, nullptr, 0);
			 Longs(w, "_NET_WM_PID", XCB_ATOM_CARDINAL, {uint32_t(child)});
			 // The window stays when we go, so no live process owns it.
			 xcb_set_close_down_mode(connection, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
		 }},
		{"root-lists", [](xcb_window_t w) {
			 // Any client may write the root's properties, the manager's too:
			 // once the manager has listed us, so that it does not overwrite them.
			 xcb_window_t root = screen->root;
			 xcb_map_window(connection, w);
			 WaitListed(w);
			 std::vector<uint32_t> bogus;
			 for (uint32_t i = 0; i < 70000; i++)
				 bogus.push_back(i % 7 == 0 ? root : i % 5 == 0 ? 0 : 0x7fff0000 + i);
			 bogus.push_back(w);
			 Longs(root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, bogus);
			 Longs(root, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, bogus);
			 Longs(root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {0x7fffffff});
			 Sync();
			 Text(root, "_NET_CLIENT_LIST", XCB_ATOM_STRING, "not a list");
			 Text(root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, "\x01\x02");
		 }},
	};
	return scenarios;
}

// --- scenarios that keep going until "stop" ---

bool StopAsked()
{
	pollfd p{0, POLLIN, 0};
	if (poll(&p, 1, 0) <= 0)
		return false;
	char line[64] = {};
	ssize_t n = read(0, line, sizeof(line) - 1);
	return n <= 0 || strncmp(line, "stop", 4) == 0;
}

// Keeps the server from falling behind us without limit, and tells the
// watcher how far we are.
void Pace(long count)
{
	xcb_flush(connection);
	if (count % 64 == 0)
		Sync();
	if (count % 1000 == 0) {
		printf("progress %ld\n", count);
		fflush(stdout);
	}
	while (xcb_generic_event_t* e = xcb_poll_for_event(connection))
		free(e);
}

// Sleeps until `nanoseconds` after the last tick: a fixed clock.
void Tick(timespec* next, long nanoseconds)
{
	next->tv_nsec += nanoseconds;
	while (next->tv_nsec >= 1000000000) {
		next->tv_nsec -= 1000000000;
		next->tv_sec++;
	}
	clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, next, nullptr);
}

// A title and an icon change per millisecond, on a fixed clock.
long Flood(xcb_window_t w)
{
	timespec next;
	clock_gettime(CLOCK_MONOTONIC, &next);
	long count = 0;
	while (!StopAsked()) {
		char title[64];
		snprintf(title, sizeof(title), "flood %ld", count);
		Text(w, "_NET_WM_NAME", Utf8(), title);
		Longs(w, "_NET_WM_ICON", XCB_ATOM_CARDINAL,
			Icon(16, 16, 256, 0xff000000 | uint32_t(count * 2654435761u)));
		count++;
		Pace(count);
		Tick(&next, 1000000);
	}
	return count;
}

long MapStorm(xcb_window_t w)
{
	long count = 0;
	while (!StopAsked()) {
		xcbclient::Withdraw(connection, screen->root, w);
		xcb_map_window(connection, w);
		count++;
		Pace(count);
	}
	return count;
}

// Each window is gone again before a watcher can have read it.
long DestroyRace()
{
	long count = 0;
	while (!StopAsked()) {
		xcb_window_t w = Create("short-lived " + std::to_string(count));
		Longs(w, "_NET_WM_ICON", XCB_ATOM_CARDINAL, Icon(32, 32, 1024, 0xff808080));
		xcb_map_window(connection, w);
		if (count % 2 == 0)
			Sync();   // sometimes late enough to be listed first
		xcb_destroy_window(connection, w);
		count++;
		Pace(count);
	}
	return count;
}

// The root's client list as the manager keeps it, without ids of ours
// (`mine` tells them).
std::vector<uint32_t> ManagersList(const std::function<bool(uint32_t)>& mine)
{
	xcb_get_property_reply_t* reply = xcb_get_property_reply(connection,
		xcb_get_property(connection, 0, screen->root, Atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0,
			1 << 16),
		nullptr);
	std::vector<uint32_t> ids;
	if (reply != nullptr && reply->format == 32) {
		const uint32_t* values = static_cast<const uint32_t*>(xcb_get_property_value(reply));
		for (int i = 0; i < xcb_get_property_value_length(reply) / 4; i++)
			if (!mine(values[i]))
				ids.push_back(values[i]);
	}
	free(reply);
	return ids;
}

// Ten times a second, the manager's list with 60,000 ids that are no
// windows after it, the same ones each time. Under a grab, so that a list
// the manager writes in between is never lost.
long ListStorm()
{
	const uint32_t kBogusBase = 0x7fe00000, kBogus = 60000;
	auto mine = [&](uint32_t id) { return id >= kBogusBase && id < kBogusBase + kBogus; };
	timespec next;
	clock_gettime(CLOCK_MONOTONIC, &next);
	long count = 0;
	while (!StopAsked()) {
		xcb_grab_server(connection);
		std::vector<uint32_t> list = ManagersList(mine);
		for (uint32_t i = 0; i < kBogus; i++)
			list.push_back(kBogusBase + i);
		Longs(screen->root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, list);
		xcb_ungrab_server(connection);
		Sync();
		count++;
		printf("progress %ld\n", count);
		fflush(stdout);
		Tick(&next, 100000000);
	}
	return count;
}

// The active window flips between the listed windows and ids that are none,
// a change every millisecond, on a fixed clock.
long ActiveStorm()
{
	std::vector<uint32_t> listed;
	timespec next;
	clock_gettime(CLOCK_MONOTONIC, &next);
	long count = 0;
	while (!StopAsked()) {
		if (count % 256 == 0)
			listed = ManagersList([](uint32_t) { return false; });
		uint32_t active = count % 2 == 0 && !listed.empty()
			? listed[size_t(count / 2) % listed.size()] : 0x7fe00000 + uint32_t(count % 4096);
		Longs(screen->root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {active});
		count++;
		Pace(count);
		Tick(&next, 1000000);
	}
	return count;
}

}  // namespace

// The properties an EWMH manager keeps on the root, listing `w`.
void ActAsManager(xcb_window_t w)
{
	xcb_window_t check = xcb_generate_id(connection);
	xcb_create_window(connection, XCB_COPY_FROM_PARENT, check, screen->root, -1, -1, 1, 1, 0,
		XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
	Longs(check, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, {check});
	Longs(screen->root, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, {check});
	Longs(screen->root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, {w});
}

int main(int argc, char** argv)
{
	bool manager = argc == 3 && strcmp(argv[2], "--be-manager") == 0;
	if (argc != 2 && !manager) {
		fprintf(stderr, "usage: hostile-client SCENARIO [--be-manager]\n");
		return 2;
	}
	std::string scenario = argv[1];
	connection = xcb_connect(nullptr, nullptr);
	if (xcb_connection_has_error(connection)) {
		fprintf(stderr, "hostile-client: no display\n");
		return 1;
	}
	screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
	const std::map<std::string, std::function<long(xcb_window_t)>> ongoingScenarios{
		{"flood", Flood},
		{"map-storm", MapStorm},
		{"destroy-race", [](xcb_window_t) { return DestroyRace(); }},
		{"list-storm", [](xcb_window_t) { return ListStorm(); }},
		{"active-storm", [](xcb_window_t) { return ActiveStorm(); }},
	};
	auto ongoingFound = ongoingScenarios.find(scenario);
	bool ongoing = ongoingFound != ongoingScenarios.end();
	auto found = Scenarios().find(scenario);
	if (!ongoing && found == Scenarios().end()) {
		fprintf(stderr, "hostile-client: unknown scenario %s\n", scenario.c_str());
		return 2;
	}
	xcb_window_t w = 0;
	if (scenario != "destroy-race") {
		w = Create("hostile " + scenario);
		if (found != Scenarios().end())
			found->second(w);
		xcb_map_window(connection, w);
		if (manager)
			ActAsManager(w);
	}
	Sync();
	printf("ready 0x%x\n", w);
	fflush(stdout);
	if (scenario == "pid-gone") {
		xcb_disconnect(connection);
		return 0;
	}
	if (ongoing) {
		long count = ongoingFound->second(w);
		if (scenario == "map-storm")
			xcb_map_window(connection, w);
		Sync();
		printf("stopped %ld\n", count);
		fflush(stdout);
	}
	char line[64];
	while (fgets(line, sizeof(line), stdin) != nullptr && strncmp(line, "quit", 4) != 0) {
	}
	xcb_disconnect(connection);
	return 0;
}
