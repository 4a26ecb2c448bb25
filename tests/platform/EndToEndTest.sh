#!/usr/bin/env bash
# Starts the real program on a virtual X server with the openbox window manager and checks what the X
# server sees: size, size hints, Motif hints, title, icon and centring; runs a calculation by input
# events, saves a screenshot, closes the window with Alt+F4 and expects exit code 0.
#   EndToEndTest.sh <vellomar executable> <directory for the screenshot>
set -euo pipefail
exe=$1
out=$2
mkdir -p "$out"
screen_w=1280
screen_h=1024

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

display=
for n in $(seq 70 120); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
    display=":$n"
    break
  fi
done
[ -n "$display" ] || fail "no free X display number"

pids=()
cleanup() {
  for p in "${pids[@]}"; do
    kill "$p" 2>/dev/null || true
  done
  wait 2>/dev/null || true
}
trap cleanup EXIT

Xvfb "$display" -screen 0 "${screen_w}x${screen_h}x24" -nolisten tcp >"$out/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
for _ in $(seq 100); do xprop -root >/dev/null 2>&1 && break; sleep 0.1; done
xprop -root >/dev/null 2>&1 || fail "Xvfb did not come up"

openbox >"$out/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done

"$exe" >"$out/vellomar.log" 2>&1 &
app=$!
pids+=($app)

win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Vellomar$' | head -n 1) || fail "no window titled Vellomar"
sleep 0.5  # let the window manager frame and place it

info=$(xwininfo -id "$win")
width=$(awk '/^  Width:/ {print $2}' <<<"$info")
height=$(awk '/^  Height:/ {print $2}' <<<"$info")
x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info")
y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")
[ "$width" = 917 ] && [ "$height" = 647 ] || fail "client area ${width}x${height}, expected 917x647"

hints=$(xprop -id "$win" WM_NORMAL_HINTS)
grep -q 'minimum size: 917 by 647' <<<"$hints" || fail "minimum size hint: $hints"
grep -q 'maximum size: 917 by 647' <<<"$hints" || fail "maximum size hint: $hints"

# _MOTIF_WM_HINTS = flags, functions, decorations, ...: no minimise (functions 8, decorations 32) and no
# maximise (functions 16, decorations 64); close (functions 32) is offered.
motif=$(xprop -id "$win" _MOTIF_WM_HINTS | sed 's/.*= //')
IFS=', ' read -r -a m <<<"$motif"
functions=$((m[1]))
decorations=$((m[2]))
if ((functions & 1)); then fail "Motif hints offer every function: $motif"; fi
((functions & 8)) && fail "Motif hints offer minimising: $motif"
((functions & 16)) && fail "Motif hints offer maximising: $motif"
((functions & 32)) || fail "Motif hints offer no closing: $motif"
((decorations & 96)) && fail "Motif hints decorate minimise or maximise boxes: $motif"

[ "$(xprop -id "$win" _NET_WM_NAME)" = '_NET_WM_NAME(UTF8_STRING) = "Vellomar"' ] || fail "title: $(xprop -id "$win" _NET_WM_NAME)"
[ "$(xprop -id "$win" WM_NAME)" = 'WM_NAME(STRING) = "Vellomar"' ] || fail "WM_NAME: $(xprop -id "$win" WM_NAME)"
# Read whole before searching: grep -q ending early would break xprop's pipe and fail the pipeline.
icons=$(xprop -id "$win" _NET_WM_ICON)
grep -q 'Icon (64 x 64)' <<<"$icons" || fail "no 64x64 icon in _NET_WM_ICON"

extents=$(xprop -id "$win" _NET_FRAME_EXTENTS | sed 's/.*= //')
IFS=', ' read -r -a e <<<"$extents"
outer_w=$((917 + e[0] + e[1]))
outer_h=$((647 + e[2] + e[3]))
want_x=$(((screen_w - outer_w) / 2))
want_y=$(((screen_h - outer_h) / 2))
[ $((x - e[0])) = "$want_x" ] && [ $((y - e[2])) = "$want_y" ] ||
  fail "frame at $((x - e[0])),$((y - e[2])), expected $want_x,$want_y (frame extents $extents)"

memo_mean() {
  import -window root "$1"
  convert "$1" -crop "881x569+$((x + 16))+$((y + 56))" -colorspace Gray -format '%[fx:mean]' info:
}
before=$(memo_mean "$out/before.png")

# The focus is in Edit1 with its text selected: typing replaces it. Then a click on Berechnung.
xdotool type --delay 20 "3000"
xdotool mousemove --window "$win" 296 32 click 1
sleep 2
after=$(memo_mean "$out/vellomar-window.png")
awk -v b="$before" -v a="$after" 'BEGIN { exit !(b > 0.98 && a < b - 0.05) }' ||
  fail "the result box did not fill with digits (mean grey $before before, $after after)"
# 3000 digits fill about 30 lines of the box; the preset 10000 would fill all of it.
lower=$(convert "$out/vellomar-window.png" -crop "860x110+$((x + 18))+$((y + 56 + 450))" -colorspace Gray \
  -format '%[fx:mean]' info:)
awk -v l="$lower" 'BEGIN { exit !(l > 0.99) }' || fail "the typed count 3000 did not take effect (mean grey $lower)"

# A count that is no number: the error box, captioned exactly "Vellomar", closed with Enter on its OK button.
xdotool key Tab           # from the button on to Edit1, selecting its text
xdotool type --delay 20 "abc"
xdotool mousemove --window "$win" 296 32 click 1
box=
for _ in $(seq 50); do
  box=$(xdotool search --onlyvisible --name '^Vellomar$' | grep -vx "$win" | head -n 1 || true)
  [ -n "$box" ] && break
  sleep 0.1
done
[ -n "$box" ] || fail "no error box came up for the count abc"
sleep 0.3
[ "$(xprop -id "$box" _NET_WM_NAME)" = '_NET_WM_NAME(UTF8_STRING) = "Vellomar"' ] ||
  fail "error box title: $(xprop -id "$box" _NET_WM_NAME)"
import -window root "$out/error-box.png"
xdotool windowactivate --sync "$box" key Return
for _ in $(seq 50); do xwininfo -id "$box" 2>/dev/null | grep -q IsViewable || break; sleep 0.1; done
xwininfo -id "$box" 2>/dev/null | grep -q IsViewable && fail "the error box stayed open after Enter"

xdotool windowactivate --sync "$win" key --clearmodifiers alt+F4
rc=0
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "the program did not end after Alt+F4"
wait "$app" || rc=$?
[ "$rc" = 0 ] || fail "exit code $rc, expected 0; log: $(cat "$out/vellomar.log")"
echo "ok: window ${width}x${height} at $x,$y, frame $extents, Motif $motif, screenshot $out/vellomar-window.png"
