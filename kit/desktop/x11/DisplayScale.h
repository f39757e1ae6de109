// The integer scale of an X display for HiDPI screens (Desktop::Scale).
//
// GDK_SCALE wins when it is a whole number from 1 to kMaxDisplayScale, as
// GTK lets it win; anything else in it ("0", "-1", "abc", "2x") is ignored
// with a warning. Else Xft.dpi from the root window's RESOURCE_MANAGER:
// 1 below 144 dpi, then dpi / 96 rounded half up (2 from 144, 3 from 240,
// 4 from 336, ...), at most kMaxDisplayScale; 1 when it is missing or junk.
//
// The parsing is pure: RESOURCE_MANAGER is text any client may set.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <string>

namespace x11 {

const int32_t kMaxDisplayScale = 8;
// RESOURCE_MANAGER beyond this is not read.
const uint32_t kMaxResourceBytes = 1 << 20;

// The last well-formed "Xft.dpi: <number>" line of resource text; 0 when
// there is none. A number is decimal digits with an optional fraction.
double XftDpi(const std::string& resources);
// The scale for `dpi` by the rule above (1 for 0, negative or not a number).
int32_t ScaleForDpi(double dpi);
// GDK_SCALE's value when it is a whole number 1..kMaxDisplayScale, else 0.
int32_t ParseGdkScale(const char* text);
// The rule above, from the environment's GDK_SCALE (null: unset) and the
// resource text; junk in GDK_SCALE is told to stderr once.
int32_t ChooseScale(const char* gdkScale, const std::string& resources);

// Reads `root`'s RESOURCE_MANAGER and applies ChooseScale.
int32_t ReadDisplayScale(xcb_connection_t* connection, xcb_window_t root, const char* gdkScale);

}  // namespace x11
