// The client roster's records, shared by its files: a client, a team, and the
// rows of its property tables.
#pragma once

#include "ClientRoster.h"

#include <xcb/res.h>

namespace x11 {

// WM_STATE values the roster compares against (0, Withdrawn, it never does).
const uint32 kWmStateNormal = 1;
const uint32 kWmStateIconic = 3;

// One window in the window manager's client list (or left behind by one that
// went away).
struct ClientRoster::Client {
	xcb_window_t window = 0;
	team_id team = -1;
	std::vector<uint32> typeList;   // _NET_WM_WINDOW_TYPE as read
	WindowKind kind = WindowKind::kNormal;  // from the list and the transient hint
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
struct ClientRoster::Team : desktop::TeamRecord {
	int32 pid = 0;
	std::string instance, className;
};

// What the decoding of a client property may need besides its bytes.
struct Decoding {
	const Atoms& atoms;
	const StateAtoms& states;
};

// A property of a client's window: which, how many 32-bit units of it are
// read, whether it may change what covers the screen, and what it sets.
struct ClientRoster::Row {
	xcb_atom_t Atoms::*field;       // an interned atom, or
	xcb_atom_t predefined;          // one of X's own
	uint32 maxLongs;
	bool cover;
	void (*apply)(Client& client, const Property& value, const Decoding& decoding);

	xcb_atom_t Atom(const Atoms& atoms) const { return field ? atoms.*field : predefined; }
};

// A property of the root window and the work a change of it starts.
struct ClientRoster::RootRow {
	xcb_atom_t Atoms::*atom;
	bool Pass::*work;
};

// Per new client: every request at once, replies taken afterwards.
struct ClientRoster::Probe {
	xcb_window_t window;
	xcb_get_property_cookie_t pid, wmClass, leader, machine;
	xcb_get_window_attributes_cookie_t attributes;
	xcb_get_geometry_cookie_t geometry;
	xcb_translate_coordinates_cookie_t position;
	xcb_res_query_client_ids_cookie_t res;
};

}  // namespace x11
