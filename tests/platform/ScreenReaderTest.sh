#!/usr/bin/env bash
# The real program on a virtual X server with openbox and a session bus of its own, read through AT-SPI as a
# screen reader reads it (ScreenReaderTest.py): the window's role, the progress bar and the time notification
# and their events during a run, and the error box's texts. The accessibility tree before and after is left in the
# output directory (screen-reader.json).
#   ScreenReaderTest.sh <vellomar executable> <directory for logs>
set -euo pipefail
exe=$1
out=$2
mkdir -p "$out"
here=$(cd "$(dirname "$0")" && pwd)

. "$here/../support/RequireTools.sh"
require_tools dbus-run-session
require_python_module pyatspi

. "$here/OwnSessionBus.sh"

wait_cap=120
. "$here/XDisplay.sh"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
start_xvfb "$out/xvfb.log" 1280x1024
start_openbox "$out/openbox.log"

# Qt's bridge starts by itself when a screen reader is running; here nothing tells it one is.
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$exe" >"$out/vellomar.log" 2>&1 &
app=$!
pids+=($app)
await_window main >/dev/null

rc=0
timeout 90 /usr/bin/python3 "$here/ScreenReaderTest.py" check >"$out/screen-reader.json" || rc=$?
[ "$rc" = 0 ] || fail "the screen reader's view (exit $rc), see $out/screen-reader.json"
kill -0 "$app" 2>/dev/null || fail "the program ended: $(cat "$out/vellomar.log")"
echo "ok: frame, progress, time text and their events, error box without zero-width spaces ($out/screen-reader.json)"
