// What every part of the X11 desktop shares: the one list of atoms, replies
// freed when they go, errors taken with their reply, client messages to the
// root and properties as read. No state: the Connection owns all of that.
#pragma once

#include "OS.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <initializer_list>
#include <memory>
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

struct Atoms {
#define X11_ATOM_FIELD(field, name) xcb_atom_t field = XCB_ATOM_NONE;
	X11_ATOMS(X11_ATOM_FIELD)
#undef X11_ATOM_FIELD
	// Interns them all in one round trip.
	void Intern(xcb_connection_t* c);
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
