// What the two halves of X11Desktop share: the atoms, the records of our
// windows, of clients and teams, a loop pass's work, and small xcb helpers.
#pragma once

#include "X11Desktop.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace x11 {

// The most windows a client list or stacking list is read for.
const uint32 kMaxClients = 65536;

// Every atom we use, listed once: the field and the name it is interned by.
#define X11_ATOMS(atom) \
	atom(netSupported, "_NET_SUPPORTED") \
	atom(netClientList, "_NET_CLIENT_LIST") \
	atom(netClientListStacking, "_NET_CLIENT_LIST_STACKING") \
	atom(netActiveWindow, "_NET_ACTIVE_WINDOW") \
	atom(netSupportingWmCheck, "_NET_SUPPORTING_WM_CHECK") \
	atom(netWmName, "_NET_WM_NAME") \
	atom(utf8String, "UTF8_STRING") \
	atom(netWmPid, "_NET_WM_PID") \
	atom(wmClientLeader, "WM_CLIENT_LEADER") \
	atom(netWmWindowType, "_NET_WM_WINDOW_TYPE") \
	atom(netWmState, "_NET_WM_STATE") \
	atom(wmState, "WM_STATE") \
	atom(netWmDesktop, "_NET_WM_DESKTOP") \
	atom(netCurrentDesktop, "_NET_CURRENT_DESKTOP") \
	atom(netNumberOfDesktops, "_NET_NUMBER_OF_DESKTOPS") \
	atom(manager, "MANAGER") \
	atom(netWmIcon, "_NET_WM_ICON") \
	atom(wmClientMachine, "WM_CLIENT_MACHINE") \
	atom(netRestackWindow, "_NET_RESTACK_WINDOW") \
	atom(corvaneTime, "_CORVANE_TIME") \
	atom(stateHidden, "_NET_WM_STATE_HIDDEN") \
	atom(stateFullscreen, "_NET_WM_STATE_FULLSCREEN") \
	atom(stateSkipTaskbar, "_NET_WM_STATE_SKIP_TASKBAR") \
	atom(typeNormal, "_NET_WM_WINDOW_TYPE_NORMAL") \
	atom(typeDialog, "_NET_WM_WINDOW_TYPE_DIALOG") \
	atom(typeUtility, "_NET_WM_WINDOW_TYPE_UTILITY") \
	atom(typeToolbar, "_NET_WM_WINDOW_TYPE_TOOLBAR") \
	atom(typeMenu, "_NET_WM_WINDOW_TYPE_MENU") \
	atom(typeDropdownMenu, "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU") \
	atom(typePopupMenu, "_NET_WM_WINDOW_TYPE_POPUP_MENU") \
	atom(typeTooltip, "_NET_WM_WINDOW_TYPE_TOOLTIP") \
	atom(typeCombo, "_NET_WM_WINDOW_TYPE_COMBO") \
	atom(typeDnd, "_NET_WM_WINDOW_TYPE_DND") \
	atom(typeSplash, "_NET_WM_WINDOW_TYPE_SPLASH") \
	atom(typeNotification, "_NET_WM_WINDOW_TYPE_NOTIFICATION") \
	atom(typeDock, "_NET_WM_WINDOW_TYPE_DOCK") \
	atom(typeDesktop, "_NET_WM_WINDOW_TYPE_DESKTOP")

struct X11Desktop::Atoms {
#define X11_ATOM_FIELD(field, name) xcb_atom_t field = XCB_ATOM_NONE;
	X11_ATOMS(X11_ATOM_FIELD)
#undef X11_ATOM_FIELD
	// Interns them all in one round trip.
	void Intern(xcb_connection_t* c);
};

// One kit window.
struct X11Desktop::Native {
	desktop::WindowHandle handle = 0;
	xcb_window_t window = 0;
	desktop::WindowSink* sink = nullptr;
	Geometry geometry;          // the frame; the border lies outside it
	int32 border = 0;
	bool mapped = false;
	bool watching = false;
	bool inside = false;        // the pointer was last seen over it
	uint64 shown = 0;           // when last shown: the later, the higher
	xcb_pixmap_t pixmap = 0;    // the last presented frame
	xcb_gcontext_t gc = 0;
	int32 pixmapWidth = 0, pixmapHeight = 0;
	BPoint lastOutside{-1e9f, -1e9f};   // the last global point told
};

// One window in the window manager's client list (or left behind by one that
// went away).
struct X11Desktop::Client {
	xcb_window_t window = 0;
	team_id team = -1;
	WindowKind kind = WindowKind::kNormal;
	bool dialogTransient = false;
	bool skipTaskbar = false;
	bool hiddenState = false;      // _NET_WM_STATE_HIDDEN
	bool fullScreen = false;
	int32 wmState = -1;            // WM_STATE: -1 none, 0 withdrawn, 1 normal, 3 iconic
	bool mapped = false;
	bool orphan = false;           // not in the current list, kept across a manager change
	std::string netName, wmName;
	int32 left = 0, top = 0, right = 0, bottom = 0;
	uint32 desktopNumber = 0;

	bool OnTaskbar() const;
	desktop::WindowRecord Record() const;
};

// One application: a process, or a client leader when no process is known.
struct X11Desktop::Team {
	team_id team = -1;
	int32 pid = 0;
	std::string leaf;
	std::string instance, className;
	std::string signature;
	uint64 order = 0;
};

struct X11Desktop::Delivery {
	enum Kind { kPointer, kExposed, kLaunched, kQuit, kActivated };
	Delivery(Kind kind, desktop::WindowHandle window = 0) : kind(kind), window(window) {}
	Kind kind;
	desktop::WindowHandle window = 0;
	desktop::PointerEvent pointer{};
	team_id team = -1;
	std::string signature;
};

// The work one loop pass collects from its events and does once.
struct X11Desktop::Batch {
	std::vector<Delivery> deliveries;
	bool clientList = false;
	bool active = false;
	bool pointer = false;
	bool restack = false;
	bool wmCheck = false;
	bool screen = false;           // RandR: the screen or its monitors changed
	std::set<xcb_window_t> names, states, types, destroyed;
	std::set<xcb_window_t> mapped, unmapped;
	std::vector<int32> ended;      // processes gone
	// Clients and teams found in this pass, shown to queries only once their
	// titles, states and types are read.
	std::vector<std::unique_ptr<Client>> newClients;
	std::vector<std::unique_ptr<Team>> newTeams;
};

// A reply freed when it goes.
template<typename T>
struct Reply {
	T* reply = nullptr;
	explicit Reply(T* r = nullptr) : reply(r) {}
	~Reply() { free(reply); }
	Reply(Reply&& other) : reply(other.reply) { other.reply = nullptr; }
	Reply(const Reply&) = delete;
	Reply& operator=(const Reply&) = delete;
	T* operator->() const { return reply; }
	explicit operator bool() const { return reply != nullptr; }
};

// Sends a 32-bit client message about `window` to the root window, where a
// manager listens (up to five values; the rest are zero).
inline void SendClientMessage(xcb_connection_t* c, xcb_window_t root, xcb_window_t window,
	xcb_atom_t type, std::initializer_list<uint32_t> data,
	uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY)
{
	xcb_client_message_event_t message{};
	message.response_type = XCB_CLIENT_MESSAGE;
	message.format = 32;
	message.window = window;
	message.type = type;
	size_t i = 0;
	for (uint32_t value : data) {
		if (i == 5)
			break;
		message.data.data32[i++] = value;
	}
	xcb_send_event(c, 0, root, mask, reinterpret_cast<const char*>(&message));
}

// Waits for the reply to `cookie` through xcb's `take` (xcb_..._reply). An
// error (about a window that vanished, say) is expected: it is freed here
// and the reply is empty.
template<typename Take, typename Cookie>
auto TakeReply(Take take, xcb_connection_t* c, Cookie cookie)
{
	xcb_generic_error_t* error = nullptr;
	auto* reply = take(c, cookie, &error);
	free(error);
	return Reply<std::remove_pointer_t<decltype(reply)>>(reply);
}

// A property as read: its type, format and bytes (nothing when absent,
// of the wrong type or format, or when the window has gone).
struct Property {
	xcb_atom_t type = 0;
	uint8_t format = 0;
	std::vector<uint8_t> bytes;
	size_t Count() const { return format == 0 ? 0 : bytes.size() / (format / 8); }
	const uint32_t* Longs() const { return reinterpret_cast<const uint32_t*>(bytes.data()); }
	bool Is(xcb_atom_t wantType, uint8_t wantFormat) const
	{
		return (wantType == XCB_ATOM_ANY || type == wantType) && format == wantFormat
			&& !bytes.empty();
	}
};

xcb_get_property_cookie_t AskProperty(xcb_connection_t* c, xcb_window_t window,
	xcb_atom_t property, uint32_t maxLongs);
Property TakeProperty(xcb_connection_t* c, xcb_get_property_cookie_t cookie);

}  // namespace x11
