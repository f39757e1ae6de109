// x11-test-client: an X client the tests drive through its standard input.
//
// One command a line; every command answers one line on standard output
// after a round trip to the server, so a test that reads the answer knows
// the server has processed the command:
//   create TITLE            an unmapped window: "ok WINDOW" (hex)
//   window TITLE            create and map
//   map W / unmap W / destroy W
//   class W INSTANCE CLASS  WM_CLASS
//   atoms W PROPERTY ATOM...           a list of atoms (type ATOM)
//   cardinals W PROPERTY N...          CARDINAL, format 32
//   windowprop W PROPERTY WINDOW       WINDOW, format 32
//   utf8 W PROPERTY TEXT               UTF8_STRING
//   string W PROPERTY TEXT             STRING (Latin-1 bytes as given)
//   raw W PROPERTY TYPE FORMAT HEX     any bytes, any type and format
//   big W PROPERTY TYPE FORMAT BYTES FILL   a property of BYTES bytes of FILL (hex)
//   icon W WIDTH HEIGHT ARGB           _NET_WM_ICON of one colour
//   pixmap DEPTH W H PIXEL [left]      a pixmap filled with PIXEL (hex), or only
//                           its left half (the rest 0): "ok PIXMAP" (hex)
//   hints W PIXMAP MASK     WM_HINTS with an icon pixmap and mask (hex; 0: none)
//   state W add|remove ATOM _NET_WM_STATE as a client asks the manager
//   todesktop W N           _NET_WM_DESKTOP as a pager asks the manager
//   minimise W              WM_CHANGE_STATE to IconicState, as a toolkit does
//   activate W              _NET_ACTIVE_WINDOW as an application (source 1)
//   flash N TITLE           N windows, each mapped and destroyed at once
//   windows N TITLE         N windows mapped at once, titled "TITLE 0" onwards
//   outlive                 forks a child that keeps the X connection open
//                           and sleeps, answers "ok CHILD", then exits: its
//                           windows outlive it
//   sync                    just the round trip
//   quit
// Every window gets WM_CLASS "x11-test-client" and _NET_WM_PID unless
// --no-pid; --pid N claims another process. WM_CLIENT_MACHINE names this
// host, or --machine NAME, or is not set with --no-machine.
#include <xcb/xcb.h>

#include "XcbClient.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>
#include <signal.h>

namespace {

xcb_connection_t* connection;
xcb_screen_t* screen;
bool setPid = true;
uint32_t pidValue = 0;
bool setMachine = true;
std::string machine;

xcb_atom_t Atom(const std::string& name)
{
	return xcbclient::Atom(connection, name);
}

void Sync()
{
	xcbclient::Sync(connection);
}

void Prop(xcb_window_t w, const std::string& name, xcb_atom_t type, uint8_t format,
	uint32_t count, const void* data)
{
	xcb_change_property(connection, XCB_PROP_MODE_REPLACE, w, Atom(name), type, format, count,
		data);
}

xcb_window_t Create(const std::string& title)
{
	xcb_window_t w = xcb_generate_id(connection);
	uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
	xcb_create_window(connection, XCB_COPY_FROM_PARENT, w, screen->root, 40, 40, 200, 120, 0,
		XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
		values);
	Prop(w, "_NET_WM_NAME", Atom("UTF8_STRING"), 8, title.size(), title.data());
	Prop(w, "WM_NAME", XCB_ATOM_STRING, 8, title.size(), title.data());
	const char cls[] = "x11-test-client\0X11-test-client";
	Prop(w, "WM_CLASS", XCB_ATOM_STRING, 8, sizeof(cls), cls);
	if (setPid)
		Prop(w, "_NET_WM_PID", XCB_ATOM_CARDINAL, 32, 1, &pidValue);
	if (setMachine)
		Prop(w, "WM_CLIENT_MACHINE", XCB_ATOM_STRING, 8, machine.size(), machine.data());
	return w;
}

std::vector<uint8_t> Hex(const std::string& text)
{
	std::vector<uint8_t> out;
	for (size_t i = 0; i + 1 < text.size(); i += 2)
		out.push_back(uint8_t(strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
	return out;
}

void ClientMessage(xcb_window_t w, xcb_atom_t type, uint32_t d0, uint32_t d1)
{
	xcb_client_message_event_t m{};
	m.response_type = XCB_CLIENT_MESSAGE;
	m.format = 32;
	m.window = w;
	m.type = type;
	m.data.data32[0] = d0;
	m.data.data32[1] = d1;
	xcb_send_event(connection, 0, screen->root,
		XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
		reinterpret_cast<const char*>(&m));
}

std::string Rest(std::istringstream& in)
{
	std::string rest;
	std::getline(in, rest);
	if (!rest.empty() && rest[0] == ' ')
		rest.erase(0, 1);
	return rest;
}

// One command; the answer to print, or empty to quit.
std::string Run(const std::string& line)
{
	std::istringstream in(line);
	std::string command;
	in >> command;
	xcb_window_t w = 0;
	auto window = [&] {
		std::string hex;
		in >> hex;
		w = xcb_window_t(strtoul(hex.c_str(), nullptr, 16));
	};
	if (command == "create" || command == "window") {
		w = Create(Rest(in));
		if (command == "window")
			xcb_map_window(connection, w);
		char answer[32];
		snprintf(answer, sizeof(answer), "ok 0x%x", w);
		Sync();
		return answer;
	}
	if (command == "quit")
		return std::string();
	if (command == "pixmap") {
		int depth = 0, width = 0, height = 0;
		std::string pixel, part;
		in >> depth >> width >> height >> pixel >> part;
		xcb_pixmap_t p = xcb_generate_id(connection);
		xcb_create_pixmap(connection, uint8_t(depth), p, screen->root, uint16_t(width),
			uint16_t(height));
		xcb_gcontext_t gc = xcb_generate_id(connection);
		uint32_t zero = 0;
		xcb_create_gc(connection, gc, p, XCB_GC_FOREGROUND, &zero);
		xcb_rectangle_t all{0, 0, uint16_t(width), uint16_t(height)};
		xcb_poly_fill_rectangle(connection, p, gc, 1, &all);
		uint32_t value = uint32_t(strtoul(pixel.c_str(), nullptr, 16));
		xcb_change_gc(connection, gc, XCB_GC_FOREGROUND, &value);
		xcb_rectangle_t fill{0, 0, uint16_t(part == "left" ? width / 2 : width), uint16_t(height)};
		xcb_poly_fill_rectangle(connection, p, gc, 1, &fill);
		xcb_free_gc(connection, gc);
		char answer[32];
		snprintf(answer, sizeof(answer), "ok 0x%x", p);
		Sync();
		return answer;
	}
	if (command == "outlive") {
		pid_t child = fork();
		if (child == 0) {
			// Holds the inherited connection open; never touches it.
			close(0);
			close(1);
			for (;;)
				pause();
		}
		printf("ok %d\n", int(child));
		fflush(stdout);
		_exit(0);
	}
	if (command == "flash") {
		int count = 0;
		in >> count;
		std::string title = Rest(in);
		for (int i = 0; i < count; i++) {
			xcb_window_t flash = Create(title);
			xcb_map_window(connection, flash);
			xcb_destroy_window(connection, flash);
		}
		Sync();
		return "ok";
	}
	if (command == "windows") {
		int count = 0;
		in >> count;
		std::string title = Rest(in);
		for (int i = 0; i < count; i++)
			xcb_map_window(connection, Create(title + " " + std::to_string(i)));
		Sync();
		return "ok";
	}
	if (command != "sync")
		window();
	if (command == "map") {
		xcb_map_window(connection, w);
	} else if (command == "unmap") {
		xcbclient::Withdraw(connection, screen->root, w);
	} else if (command == "destroy") {
		xcb_destroy_window(connection, w);
	} else if (command == "class") {
		std::string instance, cls;
		in >> instance >> cls;
		std::string data = instance + '\0' + cls + '\0';
		Prop(w, "WM_CLASS", XCB_ATOM_STRING, 8, data.size(), data.data());
	} else if (command == "atoms") {
		std::string property, name;
		in >> property;
		std::vector<xcb_atom_t> list;
		while (in >> name)
			list.push_back(Atom(name));
		Prop(w, property, XCB_ATOM_ATOM, 32, list.size(), list.data());
	} else if (command == "cardinals") {
		std::string property;
		in >> property;
		std::vector<uint32_t> list;
		long long n;
		while (in >> n)
			list.push_back(uint32_t(n));
		Prop(w, property, XCB_ATOM_CARDINAL, 32, list.size(), list.data());
	} else if (command == "windowprop") {
		std::string property, hex;
		in >> property >> hex;
		uint32_t value = uint32_t(strtoul(hex.c_str(), nullptr, 16));
		Prop(w, property, XCB_ATOM_WINDOW, 32, 1, &value);
	} else if (command == "utf8" || command == "string") {
		std::string property;
		in >> property;
		std::string text = Rest(in);
		Prop(w, property, command == "utf8" ? Atom("UTF8_STRING") : xcb_atom_t(XCB_ATOM_STRING), 8,
			text.size(), text.data());
	} else if (command == "raw" || command == "big") {
		std::string property, type;
		int format;
		in >> property >> type >> format;
		std::vector<uint8_t> bytes;
		if (command == "raw") {
			std::string hex;
			in >> hex;
			bytes = Hex(hex);
		} else {
			size_t size;
			std::string fill;
			in >> size >> fill;
			bytes.assign(size, uint8_t(strtoul(fill.c_str(), nullptr, 16)));
		}
		int unit = format / 8;
		if (unit != 1 && unit != 2 && unit != 4)
			return "error format";
		// Large properties go in pieces under the request size limit.
		size_t chunk = 1 << 18;
		for (size_t at = 0; at < bytes.size() || at == 0; at += chunk) {
			size_t n = std::min(chunk, bytes.size() - at);
			xcb_change_property(connection, at == 0 ? XCB_PROP_MODE_REPLACE : XCB_PROP_MODE_APPEND,
				w, Atom(property), Atom(type), format, n / unit, bytes.data() + at);
			if (bytes.empty())
				break;
		}
	} else if (command == "icon") {
		uint32_t width, height;
		std::string argb;
		in >> width >> height >> argb;
		std::vector<uint32_t> data{width, height};
		data.resize(2 + size_t(width) * height, uint32_t(strtoul(argb.c_str(), nullptr, 16)));
		Prop(w, "_NET_WM_ICON", XCB_ATOM_CARDINAL, 32, data.size(), data.data());
	} else if (command == "hints") {
		std::string pixmap, mask;
		in >> pixmap >> mask;
		uint32_t hints[9] = {};
		hints[3] = uint32_t(strtoul(pixmap.c_str(), nullptr, 16));
		hints[7] = uint32_t(strtoul(mask.c_str(), nullptr, 16));
		hints[0] = (hints[3] != 0 ? 1u << 2 : 0) | (hints[7] != 0 ? 1u << 5 : 0);
		Prop(w, "WM_HINTS", XCB_ATOM_WM_HINTS, 32, 9, hints);
	} else if (command == "state") {
		std::string how, atom;
		in >> how >> atom;
		xcb_client_message_event_t m{};
		m.response_type = XCB_CLIENT_MESSAGE;
		m.format = 32;
		m.window = w;
		m.type = Atom("_NET_WM_STATE");
		m.data.data32[0] = how == "add" ? 1 : 0;
		m.data.data32[1] = Atom(atom);
		m.data.data32[3] = 1;
		xcb_send_event(connection, 0, screen->root,
			XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
			reinterpret_cast<const char*>(&m));
	} else if (command == "todesktop") {
		long long number = 0;
		in >> number;
		ClientMessage(w, Atom("_NET_WM_DESKTOP"), uint32_t(number), 2);
	} else if (command == "minimise") {
		ClientMessage(w, Atom("WM_CHANGE_STATE"), 3, 0);
	} else if (command == "activate") {
		ClientMessage(w, Atom("_NET_ACTIVE_WINDOW"), 1, 0);
	} else if (command != "sync") {
		return "error unknown command " + command;
	}
	Sync();
	return "ok";
}

}  // namespace

int main(int argc, char** argv)
{
	pidValue = uint32_t(getpid());
	for (int i = 1; i < argc; i++) {
		if (strcmp(argv[i], "--no-pid") == 0)
			setPid = false;
		else if (strcmp(argv[i], "--pid") == 0 && i + 1 < argc)
			pidValue = uint32_t(strtoul(argv[++i], nullptr, 10));
		else if (strcmp(argv[i], "--machine") == 0 && i + 1 < argc)
			machine = argv[++i];
		else if (strcmp(argv[i], "--no-machine") == 0)
			setMachine = false;
	}
	if (setMachine && machine.empty()) {
		char host[256] = {};
		gethostname(host, sizeof(host) - 1);
		machine = host;
	}
	connection = xcb_connect(nullptr, nullptr);
	if (xcb_connection_has_error(connection)) {
		fprintf(stderr, "x11-test-client: no display\n");
		return 1;
	}
	screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
	std::string line;
	while (std::getline(std::cin, line)) {
		if (line.empty())
			continue;
		std::string answer = Run(line);
		if (answer.empty())
			break;
		std::cout << answer << std::endl;
		// Events are not read: nothing here needs them, and the server
		// keeps them for us.
		while (xcb_generic_event_t* e = xcb_poll_for_event(connection))
			free(e);
	}
	xcb_disconnect(connection);
	return 0;
}
