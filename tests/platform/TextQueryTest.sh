#!/usr/bin/env bash
# The real program on a virtual X server with openbox and a session bus of its own, asked every text query
# of AT-SPI at every offset and boundary of every control that offers a text, with a few texts written into
# each (TextQueryTest.py): each must return within 5 s (a query answers in milliseconds; the cap only keeps
# a hang from holding the test), and the edit box's segments must be right.
#   TextQueryTest.sh <vellomar executable> <directory for logs>
set -euo pipefail
exe=$1
out=$2
mkdir -p "$out"
here=$(cd "$(dirname "$0")" && pwd)

command -v dbus-run-session >/dev/null && /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || {
  echo "SKIP: dbus-run-session or python3-pyatspi is missing"
  exit 77
}
. "$here/OwnSessionBus.sh"

. "$here/XDisplay.sh"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
start_xvfb "$out/xvfb.log" 1280x1024
start_openbox "$out/openbox.log"

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$exe" >"$out/vellomar.log" 2>&1 &
app=$!
pids+=($app)
timeout 20 xdotool search --sync --onlyvisible --name '^Vellomar$' >/dev/null || fail "no window titled Vellomar"

rc=0
timeout 300 /usr/bin/python3 "$here/TextQueryTest.py" 5 "text 'Ziffern'" >"$out/text-queries.log" 2>&1 || rc=$?
cat "$out/text-queries.log"
[ "$rc" = 0 ] || fail "text queries (exit $rc)"
kill -0 "$app" 2>/dev/null || fail "the program ended: $(cat "$out/vellomar.log")"
echo "ok: every text query on every control answered ($out/text-queries.log)"
