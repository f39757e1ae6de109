// Decoding of what other programs hand us: the window properties other X
// clients set and the /proc files of their processes.
//
// Everything here is pure: it takes the bytes a property or file held and
// returns a sound value, whatever those bytes are. Nothing here talks to X
// or reads a file, so the hostile cases are tested without a server.
#pragma once

#include "Desktop.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace x11 {

using desktop::WindowKind;

// An icon side beyond this is refused, whatever the property claims.
const int32_t kMaxIconSide = 1024;

// WM_CLASS: two NUL-terminated strings, instance then class, each as clean
// UTF-8 (Text.h). Missing or unterminated parts come back empty or cut at
// the data's end.
void ParseWmClass(const uint8_t* data, size_t length, std::string* instance,
	std::string* className);

// _NET_WM_ICON: picks the image nearest to `size` (the smallest at least that
// big, else the largest) among well-formed entries and scales it to `size` x
// `size` (area average down, nearest up), straight alpha. Entries whose width
// or height is 0, beyond kMaxIconSide, or whose pixels run past the data end
// the walk; what came before them still counts. False when none is usable.
bool BestIcon(const uint32_t* data, size_t count, int32_t size, desktop::Icon* icon);

// Scales a straight-alpha image to size x size (area average when shrinking,
// nearest neighbour when growing), keeping the aspect ratio centred.
desktop::Icon ScaleIcon(const uint32_t* pixels, int32_t width, int32_t height, int32_t size);

// _NET_WM_STATE: the three flags the desktop reads, from a list of atoms.
struct StateAtoms {
	uint32_t hidden = 0, fullScreen = 0, skipTaskbar = 0;
};
struct WindowState {
	bool hidden = false, fullScreen = false, skipTaskbar = false;
};
WindowState ParseNetWmState(const uint32_t* atoms, size_t count, const StateAtoms& known);

// _NET_WM_WINDOW_TYPE: the first type in the list that `known` maps (the
// hint lists them in order of preference); with none, a transient window is
// a dialog and any other a normal window.
struct TypeAtom {
	uint32_t atom;
	WindowKind kind;
};
WindowKind ParseWindowType(const uint32_t* atoms, size_t count,
	const std::vector<TypeAtom>& known, bool transient);

// WM_STATE's state: 0 (withdrawn), 1 (normal) or 3 (iconic); -1 for an
// empty property or a value that is none of them.
int32_t ParseWmState(const uint32_t* longs, size_t count);

// A client list (_NET_CLIENT_LIST and its stacking twin): the windows in
// order, without 0, without `exclude` and without repeats.
std::vector<uint32_t> ParseWindowList(const uint32_t* longs, size_t count, uint32_t exclude);

// _NET_WM_PID as a claim: the process number when it is a plausible one and
// the window's WM_CLIENT_MACHINE (null: not set) names `host`; else 0, also
// when no machine is named.
int32_t ClaimedProcess(const uint32_t* longs, size_t count, const std::string* machine,
	const std::string& host);

// /proc/PID/stat: false for a process that has ended (a zombie or dead) or
// text that is not a stat line. The command name may hold anything, so the
// state is read after the last parenthesis.
bool StatSaysRunning(const char* text, size_t length);

// An application's leaf name from /proc/PID/exe's target (a " (deleted)"
// mark dropped), else from /proc/PID/comm: clean UTF-8 of at most 255 bytes,
// never holding a '/'.
std::string LeafName(const std::string& exeTarget, const std::string& comm);

}  // namespace x11
