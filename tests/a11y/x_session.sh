# Sourced by the accessibility tests: a private runtime directory, an Xvfb
# on a display it picks itself, and openbox on it, all gone at exit. After
# x_session_start: $runtime, DISPLAY and XDG_RUNTIME_DIR are set, openbox
# manages the screen, no bus is named, and x_session_track PID adds a
# process to stop at exit.
x_session_pids=()
x_session_track() { x_session_pids+=("$1"); }
x_session_cleanup() {
  for pid in "${x_session_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$runtime"
}

x_session_start() {
  runtime=$(mktemp -d /tmp/corvane-a11y-XXXXXX)
  chmod 700 "$runtime"
  trap x_session_cleanup EXIT
  local fd number
  exec {fd}<> <(:)
  Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp >"$runtime/xvfb.log" 2>&1 &
  x_session_track $!
  read -r -t 20 number <&"$fd" || { echo "Xvfb did not start"; exit 1; }
  export DISPLAY=":$number" XDG_RUNTIME_DIR="$runtime"
  unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS NO_AT_BRIDGE
  openbox >/dev/null 2>&1 &
  x_session_track $!
  # A client mapped while openbox starts can be left unmanaged: wait until
  # it has announced itself.
  local tries
  for tries in $(seq 400); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
    sleep 0.05
  done
  echo "openbox did not start"; exit 1
}
