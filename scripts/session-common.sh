# What the scripts/run sessions on Wayland compositors share: the processes
# they started (ended on exit), waiting for a condition with a deadline, and
# finding the bar in a screenshot. Sourced after `run` and `shoot FILE` are
# defined, with $session set.
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
  done
  wait 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "scripts/run: timed out waiting for: $*" >&2
      exit 1
    fi
    sleep 0.1
  done
}

# The bar from a screenshot: the grey border on the bottom rows (python3
# reads the PPM that `shoot FILE`, the session's own, writes). Prints "x y width popup" of the bar's border box, popup
# 1 when a border shows above the bar too.
bar_box() {
  shoot "$session/look.ppm"
  python3 - "$session/look.ppm" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
parts = data.split(b'\n', 3)
width, height = map(int, parts[1].split())
pixels = parts[3]
def border(x, y):
    i = (y * width + x) * 3
    return pixels[i:i + 3] == b'\x50\x50\x50'
for y in range(height - 1, height - 80, -1):
    xs = [x for x in range(width) if border(x, y)]
    if len(xs) >= 3:
        top = y
        while top > 0 and border(xs[0], top - 1):
            top -= 1
        above = any(sum(border(x, r) for x in range(width)) >= 3 for r in range(0, top - 1))
        print(xs[0], top, xs[-1] - xs[0] + 1, 1 if above else 0)
        break
PY
}
