#!/usr/bin/env bash
# The dock seen by a screen reader's client, on a private X server, session
# bus and runtime directory: the tree, extents, bad calls and "press"
# (tree_probe.py); and with no bus at all, the dock runs and starts no bus
# or accessibility process. Usage: a11y_test.sh DOCK
set -euo pipefail
dock=$1
here=$(cd "$(dirname "$0")" && pwd)
# pyatspi is a Debian package: the system Python has it.
py=/usr/bin/python3
for tool in Xvfb openbox dbus-run-session xterm xprop xdotool $py; do
  command -v "$tool" >/dev/null || { echo "skipping: no $tool"; exit 77; }
done
"$py" -c 'import pyatspi' 2>/dev/null || { echo "skipping: no pyatspi"; exit 77; }

. "$here/x_session.sh"
x_session_start

# No bus: the dock runs, and nothing of D-Bus or AT-SPI is started for it.
"$dock" >"$runtime/nobus.log" 2>&1 &
nobus=$!
x_session_track $nobus
# Polls for the client's window, with a deadline; a client that could not
# connect yet is started again.
work=
for _ in $(seq 200); do
  if [ -z "$work" ] || ! kill -0 "$work" 2>/dev/null; then
    xterm -T work -e sleep 600 2>>"$runtime/xterm.log" &
    work=$!
    x_session_track $work
  fi
  xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -q "window id" && break
  sleep 0.05
done
xprop -root _NET_CLIENT_LIST | grep -q "window id" || { echo "FAIL: no client window"; exit 1; }
kill -0 "$nobus" || { echo "FAIL: the dock did not run without a bus"; cat "$runtime/nobus.log"; exit 1; }
children=$(ps -o comm= --ppid "$nobus" || true)
# The accessibility bus launcher marks the X root it serves (checked below,
# once it has run); GLib's bus autolaunch would start a child.
if xprop -root AT_SPI_BUS | grep -q = || [ -e "$runtime/bus" ] || [ -n "$children" ]; then
  echo "FAIL: a bus or accessibility process appeared without a bus: $children"; exit 1
fi
kill "$nobus"; wait "$nobus" 2>/dev/null || true

# With a session bus: the probe walks the tree, with a second application
# for GrabFocus to move to.
xterm -class Second -T second -e sleep 600 2>>"$runtime/xterm.log" &
x_session_track $!
for _ in $(seq 200); do
  [ "$(xprop -root _NET_CLIENT_LIST | grep -o "0x[0-9a-f]*" | wc -l)" -ge 2 ] && break
  sleep 0.05
done
[ "$(xprop -root _NET_CLIENT_LIST | grep -o "0x[0-9a-f]*" | wc -l)" -ge 2 ] \
  || { echo "FAIL: no second client window"; exit 1; }
PROBE_GRAB_FOCUS=1 dbus-run-session -- bash -c '
  "$1" >"$XDG_RUNTIME_DIR/dock.log" 2>&1 &
  dock=$!
  timeout 60 "$3" "$2/tree_probe.py" "$(basename "$1")"
  status=$?
  # The mark the check without a bus looks for is there while a bus runs.
  xprop -root AT_SPI_BUS | grep -q = || { echo "FAIL: no accessibility bus mark"; status=1; }
  kill $dock; wait $dock 2>/dev/null
  # A sanitizer build says what it found in the log: the bridge ran in that process.
  if grep -q "Sanitizer\|runtime error" "$XDG_RUNTIME_DIR/dock.log"; then
    cat "$XDG_RUNTIME_DIR/dock.log"; status=1
  fi
  exit $status' probe "$dock" "$here" "$py"
