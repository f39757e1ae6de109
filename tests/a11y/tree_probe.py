#!/usr/bin/env python3
"""Walks the dock's accessible tree as a screen reader does and checks it.

Usage: tree_probe.py APP_NAME [ICON_NAME] (any named icon without one). Waits (with a deadline) for the
application and an icon of that name, then checks roles, states, extents,
the object at an icon's centre, bad calls, and that "press" works."""
import sys
import time

import pyatspi
from gi.repository import Gio, GLib

DEADLINE = 20.0


def wait_for(what, probe):
    end = time.monotonic() + DEADLINE
    while time.monotonic() < end:
        try:
            found = probe()
        except GLib.Error:
            found = None
        if found:
            return found
        time.sleep(0.05)   # polling a condition, with a deadline
    sys.exit("timed out waiting for " + what)


def find_app(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == name:
            return app
    return None


def find_icon(app, name):
    for window in app:
        if window.getRole() != pyatspi.ROLE_FRAME:
            continue
        for child in window:
            if child.getRole() == pyatspi.ROLE_PUSH_BUTTON and child.name and name in ("", child.name):
                return child
    return None


def check(condition, message):
    if not condition:
        sys.exit("FAIL: " + message)


def accessibility_bus():
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    reply = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                              None, GLib.VariantType("(s)"), 0, 5000, None)
    flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
             | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
    return Gio.DBusConnection.new_for_address_sync(reply.unpack()[0], flags, None, None)


def bad_calls(icon):
    """Each call that does not fit gets a D-Bus error, and the dock still answers."""
    bus = accessibility_bus()
    name, path = icon.app.bus_name, icon.path
    parent = icon.parent.path
    accessible, action = "org.a11y.atspi.Accessible", "org.a11y.atspi.Action"
    cases = [
        ("child index out of range", parent, accessible, "GetChildAtIndex", GLib.Variant("(i)", (1000,))),
        ("negative child index", parent, accessible, "GetChildAtIndex", GLib.Variant("(i)", (-1,))),
        ("wrong signature", parent, accessible, "GetChildAtIndex", GLib.Variant("(s)", ("x",))),
        ("action index out of range", path, action, "DoAction", GLib.Variant("(i)", (7,))),
        ("unknown object", "/org/a11y/atspi/accessible/v999999", accessible, "GetRole", None),
        ("path outside the tree", "/org/a11y/atspi/elsewhere", accessible, "GetRole", None),
        ("action on the bar", parent, action, "DoAction", GLib.Variant("(i)", (0,))),
        ("unknown method", path, accessible, "Explode", None),
    ]
    for what, object_path, interface, method, args in cases:
        try:
            bus.call_sync(name, object_path, interface, method, args, None, 0, 5000, None)
            sys.exit("FAIL: accepted: " + what)
        except GLib.Error:
            pass
    role = bus.call_sync(name, path, accessible, "GetRole", None, None, 0, 5000, None)
    check(role.unpack()[0] == pyatspi.ROLE_PUSH_BUTTON, "the dock answers after bad calls")


def main():
    app_name = sys.argv[1]
    wanted = sys.argv[2] if len(sys.argv) > 2 else ""
    app = wait_for("the application", lambda: find_app(app_name))
    check(app.getRole() == pyatspi.ROLE_APPLICATION, "the root is an application")
    icon = wait_for("an icon " + wanted, lambda: find_icon(app, wanted))
    icon_name = icon.name
    bar = icon.parent
    check(bar.getRole() == pyatspi.ROLE_FRAME and bar.parent == app, "the bar is a frame of the app")
    states = icon.getState()
    for state in (pyatspi.STATE_ENABLED, pyatspi.STATE_SHOWING, pyatspi.STATE_VISIBLE,
                  pyatspi.STATE_FOCUSABLE):
        check(states.contains(state), "icon state %s" % state)
    ext = icon.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    bar_ext = bar.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    check(ext.width > 0 and ext.height > 0, "icon has a size")
    check(bar_ext.x <= ext.x and ext.x + ext.width <= bar_ext.x + bar_ext.width,
          "icon inside the bar")
    cx, cy = ext.x + ext.width // 2, ext.y + ext.height // 2
    hit = bar.queryComponent().getAccessibleAtPoint(cx, cy, pyatspi.DESKTOP_COORDS)
    check(hit is not None and hit.name == icon_name, "the object at the icon's centre is the icon")
    check(icon.getIndexInParent() >= 0, "index in parent")
    action = icon.queryAction()
    check(action.nActions == 1 and action.getName(0) == "press", "one action, press")
    bad_calls(icon)
    check(action.doAction(0), "press accepted")
    # Pressing brings the team forward and the bar slides away.
    wait_for("the bar to slide away",
             lambda: not bar.getState().contains(pyatspi.STATE_SHOWING))
    print("ok: %s in %s at %d,%d %dx%d" % (icon_name, app_name, ext.x, ext.y, ext.width,
                                           ext.height))


main()
