#!/usr/bin/env bash
# The real program on a virtual X server with openbox, idle with the focus in each control and long texts
# in the boxes: the count box holding its longest text (32767 characters, pasted) with the caret at its end
# and at its start, the result box holding 100000 characters (the longest whose caret still blinks), and the
# button. Over 10 s of each, the program's CPU time (utime + stime from /proc) must stay below 8 ticks
# (0.8% of a core; an idle window takes 1-2, a caret blink that repaints the whole line of the count box
# took 19). Prints the ticks of each.
#   IdleTest.sh <vellomar executable> <directory for logs>
set -euo pipefail
exe=$1
out=$2
mkdir -p "$out"
. "$(dirname "$0")/../support/RequireTools.sh"
require_tools Xvfb openbox xdotool xclip

# Four idle spells of 11 s and their pastes: the cap of the test's waits is well above them.
wait_cap=240
. "$(dirname "$0")/XDisplay.sh"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
start_xvfb "$out/xvfb.log" 1280x1024
start_openbox "$out/openbox.log"

"$exe" >"$out/vellomar.log" 2>&1 &
app=$!
pids+=($app)
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Vellomar$' | head -n 1) || fail "no window"
xdotool windowactivate --sync "$win"

cpu_ticks() { awk '{print $14 + $15}' "/proc/$app/stat"; }

# paste <characters>: the clipboard holds that many digits, and ctrl+v puts them over the focused box's text.
paste() {
  head -c "$1" /dev/zero | tr '\0' '7' | xclip -selection clipboard -i &
  pids+=($!)
  served() { [ "$(xclip -selection clipboard -o 2>/dev/null | wc -c)" = "$1" ]; }
  await "the clipboard holding $1 characters" served "$1"
  xdotool key ctrl+a ctrl+v
}

# idle <name>: 10 s with nothing happening, after a second for the last change to be painted.
idle() {
  sleep 1
  local before after
  before=$(cpu_ticks)
  sleep 10
  after=$(cpu_ticks)
  kill -0 "$app" 2>/dev/null || fail "$1: the program ended: $(cat "$out/vellomar.log")"
  echo "$1: $((after - before)) ticks in 10 s"
  [ $((after - before)) -lt 8 ] || fail "$1: $((after - before)) CPU ticks in 10 s of idling"
}

# The focus starts in the count box.
paste 32767
idle "count box, 32767 characters, caret at the end"
xdotool key Home
idle "count box, 32767 characters, caret at the start"
xdotool key Tab
paste 100000
idle "result box, 100000 characters"
xdotool key Tab
idle "button"
