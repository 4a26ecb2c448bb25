#!/usr/bin/env bash
# The real program on a virtual X server with openbox and a session bus of its own, during a 10,000,000-digit
# calculation whose progress points are seconds apart (KeepAliveTest.py): the window manager's pings and a
# screen reader's reads are answered within 100 ms (nine in ten; each within a second) and an uncovered
# window is repainted. Then the X server is
# killed: the program notices within a second and ends as Qt ends on a lost display (status 1, its message).
#   KeepAliveTest.sh <vellomar executable> <directory for logs>
set -euo pipefail
exe=$1
out=$2
mkdir -p "$out"
here=$(cd "$(dirname "$0")" && pwd)

/usr/bin/python3 -c 'import Xlib, pyatspi' 2>/dev/null || {
  echo "SKIP: python3-xlib or python3-pyatspi is not installed"
  exit 77
}
. "$here/OwnSessionBus.sh"

. "$here/XDisplay.sh"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
start_xvfb "$out/xvfb.log" 1280x1024
xvfb=${pids[0]}
start_openbox "$out/openbox.log"

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$exe" >"$out/vellomar.log" 2>&1 &
app=$!
pids+=($app)
timeout 20 xdotool search --sync --onlyvisible --name '^Vellomar$' >/dev/null || fail "no window titled Vellomar"

rc=0
timeout 180 /usr/bin/python3 "$here/KeepAliveTest.py" 10000000 | tee "$out/keep-alive.txt" || rc=$?
[ "$rc" = 0 ] || fail "the window did not keep alive (exit $rc), see $out/keep-alive.txt"

# The display goes away in the middle of the run.
kill -KILL "$xvfb"
start=$(date +%s%N)
status=0
for _ in $(seq 100); do
  kill -0 "$app" 2>/dev/null || break
  sleep 0.01
done
kill -0 "$app" 2>/dev/null && fail "the program still runs 1 s after its X server was killed"
wait "$app" || status=$?
elapsed=$((($(date +%s%N) - start) / 1000000))
unset DISPLAY
echo "X server killed during the run: the program ended after $elapsed ms with status $status"
[ "$status" = 1 ] || fail "status $status after the display was lost: $(cat "$out/vellomar.log")"
grep -q "The X11 connection broke" "$out/vellomar.log" || fail "no message for the lost display: $(cat "$out/vellomar.log")"
echo "ok: pings, AT-SPI reads and repaints during the run; a lost display noticed at once ($out/keep-alive.txt)"
