#!/usr/bin/env bash
# The screen reader itself: Orca, with no speech synthesiser, logs what it
# would say; as the focus moves along a row of push buttons made with the
# kit (right, then back left), each focused button's name and role must be
# spoken, in that order. Private X server, session bus, runtime and home.
# Usage: orca_test.sh FOCUS_CLIENT
set -euo pipefail
client=$1
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
for tool in Xvfb openbox dbus-run-session orca unshare $py; do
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
  client=$1 py=$2 rt=$XDG_RUNTIME_DIR
  deadline=$((SECONDS + 30))
  pids=()
  orca=
  # unshare ignores SIGTERM while it waits; its end takes the namespace along.
  trap "kill \${pids[*]} 2>/dev/null; [ -z \"\$orca\" ] || kill -KILL \$orca; wait 2>/dev/null" EXIT
  fail() { echo "FAIL: $*"; tail -n 40 "$rt/orca.log" 2>/dev/null; exit 1; }
  mkfifo "$rt/focus"
  "$client" Terminal Files Editor <"$rt/focus" >"$rt/client.log" 2>&1 &
  row=$!
  pids+=($row)
  exec 7>"$rt/focus"
  # The row in the registry before Orca, so that no focus change is missed.
  timeout 30 "$py" -c "
import sys, time, pyatspi
end = time.monotonic() + 25
while time.monotonic() < end:
    if any(app is not None and app.name == sys.argv[1] for app in pyatspi.Registry.getDesktop(0)):
        sys.exit(0)
    time.sleep(0.05)   # polling a condition, with a deadline
sys.exit(\"the row never reached the registry\")" "$(basename "$client")" || fail "no row"
  # Orca writes its log in blocks, except to a terminal: script gives it one.
  unshare --pid --fork --kill-child --mount-proc script -qfec \
    "orca --replace -u $rt/orca --debug-file=/dev/stdout" "$rt/orca.log" </dev/null >/dev/null 2>&1 7>&- &
  orca=$!
  # Counts what Orca has said: a name can come round again.
  spoken() { local n; n=$(grep -c "SPEECH OUTPUT: .$1" "$rt/orca.log" 2>/dev/null); echo "${n:-0}"; }
  until [ "$(spoken "Screen reader on")" -gt 0 ]; do
    [ $SECONDS -lt $deadline ] || fail "Orca did not start"
    sleep 0.05
  done
  for step in "0 Terminal" "1 Files" "2 Editor" "1 Files"; do
    set -- $step
    before=$(spoken "$2 push button")
    echo "$1" >&7
    until [ "$(spoken "$2 push button")" -gt "$before" ]; do
      [ $SECONDS -lt $deadline ] || fail "Orca did not speak $2 when it took the focus"
      sleep 0.05
    done
  done
  # In the order the focus took, once each: a focus lost is not spoken.
  said=$(grep -o "SPEECH OUTPUT: .[A-Za-z]* push button" "$rt/orca.log" | cut -c17- | tr "\n" ,)
  [ "$said" = "Terminal push button,Files push button,Editor push button,Files push button," ] \
    || fail "spoken: $said"
  # The end of its input ends the row; a sanitizer build says there what it found.
  exec 7>&-
  while kill -0 $row 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || fail "the row did not quit at the end of its input"
    sleep 0.05
  done
  ! grep -q "Sanitizer\|runtime error" "$rt/client.log" || { cat "$rt/client.log"; exit 1; }
  echo "ok: Orca spoke each focused button"' orca-test "$client" "$py"
