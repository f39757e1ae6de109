#!/usr/bin/env bash
# The screen reader itself on the dock: Orca, with no speech synthesiser,
# logs what it would say. With three applications in the row, keyboard mode
# (corvane-dock-ctl focus) and Right, Right, Left through XTest, each focused
# icon's name must be spoken, in that order. Private X server, session bus,
# runtime and home. Usage: orca_test.sh DOCK CTL
set -euo pipefail
dock=$1 ctl=$2
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
for tool in Xvfb openbox dbus-run-session orca unshare script xterm xprop xdotool $py; do
  command -v "$tool" >/dev/null || { echo "skipping: no $tool"; exit 77; }
done
"$py" -c 'import pyatspi' 2>/dev/null || { echo "skipping: no pyatspi"; exit 77; }
# Orca kills (--replace) or gives way to every other Orca of its user: in a
# process namespace of its own it sees only itself.
unshare --pid --fork --mount-proc true 2>/dev/null \
  || { echo "skipping: no process namespace for Orca"; exit 77; }

. "$here/x_session.sh"
x_session_start
export HOME="$runtime/home" XDG_CONFIG_HOME="$runtime/config" XDG_DATA_HOME="$runtime/data" \
  XDG_CACHE_HOME="$runtime/cache"
mkdir -p "$HOME"
# No speech server: Orca logs what it would say, and starts no daemon.
export SPEECHD_CMD=/bin/false

dbus-run-session -- bash -c '
  set -u
  dock=$1 ctl=$2 py=$3 rt=$XDG_RUNTIME_DIR
  deadline=$((SECONDS + 60))
  pids=()
  orca=
  # unshare ignores SIGTERM while it waits; its end takes the namespace along.
  trap "kill \${pids[*]} 2>/dev/null; [ -z \"\$orca\" ] || kill -KILL \$orca; wait 2>/dev/null" EXIT
  fail() { echo "FAIL: $*"; tail -n 40 "$rt/orca.log" 2>/dev/null; cat "$rt/dock.log"; exit 1; }
  windows() { xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -o "0x[0-9a-f]*" | wc -l; }
  # Three applications, one after another so that the row has their order.
  # An icon is named after its program: each a copy of xterm of its own name.
  names=(Alpha Bravo Charlie)
  for name in "${names[@]}"; do
    cp "$(command -v xterm)" "$rt/$name"
    want=$(( $(windows) + 1 ))
    "$rt/$name" -class "$name" -T "$name" -e sleep 600 2>>"$rt/xterm.log" &
    pids+=($!)
    until [ "$(windows)" -ge $want ]; do
      [ $SECONDS -lt $deadline ] || fail "no window for $name"
      sleep 0.05
    done
  done
  # The first one active: keyboard mode starts on its icon, the first.
  xdotool search --class "^${names[0]}\$" windowactivate --sync >/dev/null \
    || fail "no ${names[0]} to activate"
  "$dock" >"$rt/dock.log" 2>&1 &
  pids+=($!)
  # The row in the registry before Orca, so that no focus change is missed.
  order=$(timeout 30 "$py" -c "
import sys, time, pyatspi
end = time.monotonic() + 25
icons = []
while time.monotonic() < end:
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or app.name != sys.argv[1]:
            continue
        for bar in app:
            icons = [icon.name for icon in bar if icon.getRole() == pyatspi.ROLE_PUSH_BUTTON]
            if sorted(icons) == sorted(sys.argv[2:]):
                print(\" \".join(icons))
                sys.exit(0)
    time.sleep(0.05)   # polling a condition, with a deadline
sys.exit(\"the row never reached the registry: %s\" % icons)" "$(basename "$dock")" "${names[@]}") \
    || fail "no row of three icons"
  read -r -a row <<<"$order"
  # Orca writes its log in blocks, except to a terminal: script gives it one.
  unshare --pid --fork --kill-child --mount-proc script -qfec \
    "orca --replace -u $rt/orca --debug-file=/dev/stdout" "$rt/orca.log" </dev/null >/dev/null 2>&1 &
  orca=$!
  # Counts what Orca has said: a name can come round again.
  spoken() { local n; n=$(grep -c "SPEECH OUTPUT: .$1" "$rt/orca.log" 2>/dev/null); echo "${n:-0}"; }
  until [ "$(spoken "Screen reader on")" -gt 0 ]; do
    [ $SECONDS -lt $deadline ] || fail "Orca did not start"
    sleep 0.05
  done
  # Each step: the key (none for the way in), and the icon it focuses.
  for step in "focus ${row[0]}" "Right ${row[1]}" "Right ${row[2]}" "Left ${row[1]}"; do
    set -- $step
    before=$(spoken "$2 push button")
    if [ "$1" = focus ]; then
      "$ctl" focus || fail "corvane-dock-ctl focus"
    else
      xdotool key "$1"
    fi
    until [ "$(spoken "$2 push button")" -gt "$before" ]; do
      [ $SECONDS -lt $deadline ] || fail "Orca did not speak $2 when it took the focus"
      sleep 0.05
    done
  done
  # In the order the focus took, once each: a focus lost is not spoken.
  said=$(grep -o "SPEECH OUTPUT: .[A-Za-z]* push button" "$rt/orca.log" | cut -c17- | tr "\n" ,)
  want="${row[0]} push button,${row[1]} push button,${row[2]} push button,${row[1]} push button,"
  [ "$said" = "$want" ] || fail "spoken: $said"
  ! grep -q "Sanitizer\|runtime error" "$rt/dock.log" || { cat "$rt/dock.log"; exit 1; }
  echo "ok: Orca spoke each focused icon: $said"' orca-test "$dock" "$ctl" "$py"
