// The kit's one accessibility bridge, and the windows' way to it.
//
// AllowAccessibility, StartAccessibility and StopAccessibility run on the
// application's thread, once each: an application that has no display to
// claim never allows it. The bridge starts only when a session bus is there to use
// (DBUS_SESSION_BUS_ADDRESS, or $XDG_RUNTIME_DIR/bus) and NO_AT_BRIDGE is not
// 1: asking GLib for "the session bus" could launch one. Everything else is
// thread-safe; PublishWindow is called on the window's thread under its lock.
#pragma once

#include "AccessibleNode.h"

namespace kit {

// A press for the view with this serial ("be:serial", int64), posted to its window.
enum : uint32 { kAccessiblePress = '_APR' };

void AllowAccessibility(const char* applicationName);
// Starts the bridge if allowed, and has every window publish its part.
void StartAccessibility();
void StopAccessibility();

// False while no bridge runs: windows then make no copies at all.
bool AccessibilityOn();
void PublishWindow(uint64 window, WindowSnapshot nodes);
uint64 NewAccessibleId();

// The session bus's address under the rule above; empty when there is none.
std::string SessionBusAddress();

}  // namespace kit
