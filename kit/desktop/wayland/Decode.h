// Decoding of what the compositor hands us about other clients' toplevels,
// and the geometry rules of our own surfaces.
//
// Everything here is pure: titles and app ids of any length and bytes, state
// arrays of any size, frames of any value come back as sound values. Nothing
// here talks to a compositor, so the hostile cases are tested without one.
#pragma once

#include "PixelCover.h"
#include "Rect.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace wayland {

// Longest app id kept, in bytes of UTF-8; it names a team and a signature.
const size_t kMaxAppIdBytes = 255;

// A toplevel's title as clean UTF-8, capped as the X11 desktop caps titles.
// `text` may be null (no title).
std::string CleanTitle(const char* text);
// An app id as clean UTF-8 of at most kMaxAppIdBytes bytes; null is empty.
std::string CleanAppId(const char* text);

// An icon theme name another client gives for its window: a bare name of
// letters, digits and ".-_+" that does not start with '.', at most 255 bytes;
// anything else (a path, say) is empty, so no file outside the theme is read.
std::string CleanIconName(const char* text);

// The start time (field 22, in clock ticks since boot) in /proc/PID/stat's
// text; 0 when the text is no stat line. The command name may hold anything,
// spaces and parentheses too, so the fields are counted after the last ')'.
uint64_t StatStartTime(const char* text, size_t length);

// The foreign-toplevel state array: 32-bit values, unknown ones ignored, a
// trailing partial value dropped.
struct ToplevelState {
	bool maximised = false, minimised = false, activated = false, fullScreen = false;
};
ToplevelState ParseToplevelState(const void* data, size_t bytes);

// The signature of a team named by `appId` (never empty: an app id that
// leaves nothing gets a fixed one).
std::string SignatureFromAppId(const std::string& appId);
// The name the dock shows for a team: the desktop entry's executable's leaf
// name when there is one, else the app id; never holding a '/'.
std::string TeamLeaf(const std::string& executable, const std::string& appId);

using desktop::PixelRect;

// The pixels a kit frame covers (the shared rule), clamped to what a buffer
// and a float hold.
PixelRect GeometryFor(BRect frame);

// A layer surface cannot leave its output, so a window is shown as the part
// of it on the output: `shown` in screen pixels, `offset` the position of
// that part inside the window's own pixels. An empty `shown` means none of
// the window is on the output.
struct Crop {
	PixelRect shown;
	int32_t offsetX = 0, offsetY = 0;
};
Crop CropToOutput(const PixelRect& window, const PixelRect& output);

// Wayland's leave carries no position; the kit wants the first point outside
// the window. From the last point seen inside, one pixel past the nearest edge.
BPoint FirstPointOutside(BPoint last, const PixelRect& window);

}  // namespace wayland
