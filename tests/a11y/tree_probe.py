#!/usr/bin/env python3
"""Walks the dock's accessible tree as a screen reader does and checks it.

Usage: tree_probe.py APP_NAME [ICON_NAME] (any named icon without one). Waits (with a deadline) for the
application and an icon of that name, then checks roles, states, extents,
the object at an icon's centre, bad calls, and that "press" works.

On Wayland: PROBE_CLIENT is the command that starts another application (an
xterm without it), PROBE_SCREEN=WxH the output the bar must rest at the
bottom centre of, and PROBE_POINTER=none skips the popup (opened by pointing
at the icon with xdotool otherwise). PROBE_GRAB_FOCUS=1: a second application
is running, and GrabFocus on its icon is checked."""
import os
import shlex
import subprocess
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


class Events:
    """Every AT-SPI event broadcast on the bus, as (path, member, detail, detail1, value)."""

    def __init__(self, bus):
        self.bus = bus   # the subscription alone does not keep the connection
        self.seen = []
        bus.signal_subscribe(None, None, None, None, None, Gio.DBusSignalFlags.NONE,
                             self.heard, None)

    def heard(self, bus, sender, path, interface, member, parameters, data):
        if interface.startswith("org.a11y.atspi.Event.") and parameters.get_type_string() == "(siiva{sv})":
            detail, detail1, _, value, _ = parameters.unpack()
            self.seen.append((path, member, detail, detail1, value))

    def wait(self, what, match):
        end = time.monotonic() + DEADLINE
        context = GLib.MainContext.default()
        while time.monotonic() < end:
            for event in self.seen:
                if match(event):
                    return event
            if not context.iteration(False):
                time.sleep(0.02)
        sys.exit("timed out waiting for the event: %s; heard %s" % (what, self.seen[-8:]))


def launch_and_quit(events, bar):
    """A new application's icon is announced at its index, and again as it goes."""
    before = bar.childCount
    command = shlex.split(os.environ.get("PROBE_CLIENT", "xterm -T another -e sleep 600"))
    client = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        added = events.wait("children-changed add on the bar", lambda e: e[0] == bar.path
                            and e[1] == "ChildrenChanged" and e[2] == "add")
        check(added[3] == before, "added at the end of the row: %d, not %d" % (added[3], before))
        child = added[4][1]
    finally:
        client.kill()
        client.wait()
    events.wait("children-changed remove of the same icon", lambda e: e[0] == bar.path
                and e[1] == "ChildrenChanged" and e[2] == "remove" and e[4][1] == child
                and e[3] == before)


def registry_comes_back(bus, app_name):
    """The registry restarted: the dock embeds itself in the new one."""
    reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "GetConnectionUnixProcessID", GLib.Variant("(s)", ("org.a11y.atspi.Registry",)),
                          None, 0, 5000, None)
    registry = reply.unpack()[0]
    subprocess.run(["kill", str(registry)], check=True)
    def gone():
        reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                              "NameHasOwner", GLib.Variant("(s)", ("org.a11y.atspi.Registry",)),
                              None, 0, 5000, None)
        return not reply.unpack()[0]
    wait_for("the registry to go", gone)

    def listed():
        # Asking the registry starts it again; only the dock's own embedding lists it.
        desktop = bus.call_sync("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
                                "org.a11y.atspi.Accessible", "GetChildren", None, None,
                                Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
        for name, path in desktop:
            got = bus.call_sync(name, path, "org.freedesktop.DBus.Properties", "Get",
                                GLib.Variant("(ss)", ("org.a11y.atspi.Accessible", "Name")),
                                None, 0, 5000, None).unpack()[0]
            if got == app_name:
                return True
        return False
    wait_for("the dock in the new registry", listed)


def popup(events, app, x, y):
    """Hovering the icon opens the popup: a menu of window titles, created and destroyed."""
    subprocess.run(["xdotool", "mousemove", str(x), str(y)], check=True)
    created = events.wait("the popup created", lambda e: e[1] == "Create")
    menu = [w for w in app if w.getRole() == pyatspi.ROLE_MENU]
    check(len(menu) == 1 and menu[0].path == created[0], "the popup is the created menu")
    rows = [row.name for row in menu[0] if row.getRole() == pyatspi.ROLE_MENU_ITEM]
    check("work" in rows, "a row named after the window's title: %s" % rows)
    subprocess.run(["xdotool", "mousemove", "0", "0"], check=True)
    events.wait("the popup destroyed", lambda e: e[1] == "Destroy" and e[0] == created[0])
    check(not [w for w in app if w.getRole() == pyatspi.ROLE_MENU], "no menu once closed")


def icons_of(bar, count):
    """The bar's icons once there are at least count of them."""
    icons = [child for child in bar if child.getRole() == pyatspi.ROLE_PUSH_BUTTON]
    return icons if len(icons) >= count else None


def grab_focus(events, bar):
    """GrabFocus on the second icon puts the bar in keyboard mode there; nothing else takes it."""
    icons = icons_of(bar, 2)
    check(not bar.queryComponent().grabFocus(), "the bar refuses the focus")
    second = icons[1]
    check(second.queryComponent().grabFocus(), "the second icon takes the focus")
    events.wait("the second icon focused", lambda e: e[0] == second.path
                and e[1] == "StateChanged" and e[2] == "focused" and e[3] == 1)
    check(second.getState().contains(pyatspi.STATE_FOCUSED), "the second icon is focused")
    others = [icon.name for icon in icons if icon.path != second.path
              and icon.getState().contains(pyatspi.STATE_FOCUSED)]
    check(not others, "only the second icon is focused: %s" % others)
    # Screen readers speak a focus only inside the active window.
    check(bar.getState().contains(pyatspi.STATE_ACTIVE), "the bar holds the keyboard")


def main():
    app_name = sys.argv[1]
    wanted = sys.argv[2] if len(sys.argv) > 2 else ""
    app = wait_for("the application", lambda: find_app(app_name))
    check(app.getRole() == pyatspi.ROLE_APPLICATION, "the root is an application")
    icon = wait_for("an icon " + wanted, lambda: find_icon(app, wanted))
    icon_name = icon.name
    bar = icon.parent
    grab = os.environ.get("PROBE_GRAB_FOCUS")
    if grab:
        wait_for("a second icon", lambda: icons_of(bar, 2))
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
    screen = os.environ.get("PROBE_SCREEN")
    if screen:
        # The layer surface is placed by its anchor: its extents are where
        # the output puts it, in the layout's coordinates.
        width, height = (int(n) for n in screen.split("x"))
        # At rest its top is 60 above the bottom row, as on X11.
        check(bar_ext.y == height - 61, "the bar rests at the output's bottom: %s"
              % ((bar_ext.x, bar_ext.y, bar_ext.width, bar_ext.height),))
        check(abs(2 * bar_ext.x + bar_ext.width - width) <= 2, "the bar centred: %s"
              % ((bar_ext.x, bar_ext.width),))
    cx, cy = ext.x + ext.width // 2, ext.y + ext.height // 2
    hit = bar.queryComponent().getAccessibleAtPoint(cx, cy, pyatspi.DESKTOP_COORDS)
    check(hit is not None and hit.name == icon_name, "the object at the icon's centre is the icon")
    check(icon.getIndexInParent() >= 0, "index in parent")
    action = icon.queryAction()
    check(action.nActions == 1 and action.getName(0) == "press", "one action, press")
    bad_calls(icon)
    events = Events(accessibility_bus())
    launch_and_quit(events, bar)
    if os.environ.get("PROBE_POINTER", "xdotool") == "xdotool":
        popup(events, app, cx, cy)
    if grab:
        grab_focus(events, bar)
    check(action.doAction(0), "press accepted")
    # Pressing brings the team forward and the bar slides away.
    events.wait("the bar no longer showing", lambda e: e[0] == bar.path
                and e[1] == "StateChanged" and e[2] == "showing" and e[3] == 0)
    check(not bar.getState().contains(pyatspi.STATE_SHOWING), "the bar slid away")
    registry_comes_back(events.bus, app_name)
    print("ok: %s in %s at %d,%d %dx%d" % (icon_name, app_name, ext.x, ext.y, ext.width,
                                           ext.height))


main()
