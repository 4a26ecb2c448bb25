#!/usr/bin/env bash
# Starts the real program on virtual X servers with the openbox window manager and checks what the X
# server and the window manager see:
#  - 1280x1024: size, size hints, Motif hints, the actions openbox allows, title, icon and centring; the
#    frame is mapped where it stays; a calculation by input events, a screenshot, the error box, and
#    Alt+F4 with exit code 0;
#  - 800x600, smaller than the window: the frame at +0+0 with the caption bar on the screen, mapped there;
#  - 192 dots per inch (Xft.dpi and QT_FONT_DPI): the client area and the error box pixel for pixel as at 96.
# The window's WM_CLASS matches the desktop entry's StartupWMClass, by which X11 task bars find the entry.
#   EndToEndTest.sh <vellomar executable> <directory for the screenshots and logs> <desktop entry>
set -euo pipefail
exe=$1
out=$2
entry=$3
mkdir -p "$out"

wait_cap=120
. "$(dirname "$0")/XDisplay.sh"
require_tools compare

unset WAYLAND_DISPLAY QT_QPA_PLATFORM QT_FONT_DPI

# start_display <name> <width>x<height>: a new Xvfb on a free display number with openbox, and a watch of
# the root window's substructure events (the frames' creation, placement and mapping) in <name>-xev.log.
start_display() {
  local name=$1 size=$2
  start_xvfb "$out/$name-xvfb.log" "$size"
  xev -root -event substructure >"$out/$name-xev.log" 2>&1 &
  pids+=($!)
  start_openbox "$out/$name-openbox.log"
}

# start_program <name> [VAR=value...]: the program, its window in $win and, once openbox has framed it,
# the frame in $frame, the client's corner in $x,$y and the frame extents in $e (left, right, top, bottom).
start_program() {
  local name=$1
  shift
  env "$@" "$exe" >"$out/$name-vellomar.log" 2>&1 &
  app=$!
  pids+=($app)
  win=$(await_window "$name")
  local root parent
  root=$(xwininfo -root | awk '/Window id:/ {print $4}')
  frame=$win
  for _ in $(seq 50); do
    parent=$(xwininfo -id "$frame" -children | awk '/Parent window id:/ {print $4}')
    [ "$((parent))" = "$((root))" ] && break
    frame=$parent
  done
  [ "$((frame))" != "$((win))" ] || fail "$name: openbox did not frame the window"
  # openbox sets the frame extents when it frames the window.
  has_extents() { xprop -id "$win" _NET_FRAME_EXTENTS | grep -q '= '; }
  await "frame extents from openbox ($name)" has_extents
  local info
  info=$(xwininfo -id "$win")
  width=$(awk '/^  Width:/ {print $2}' <<<"$info")
  height=$(awk '/^  Height:/ {print $2}' <<<"$info")
  x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info")
  y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")
  extents=$(xprop -id "$win" _NET_FRAME_EXTENTS | sed 's/.*= //')
  IFS=', ' read -r -a e <<<"$extents"
}

# check_mapped_in_place <name>: the frame was mapped where it stands now and never moved before or after
# the map. xev logs ConfigureNotify with "(x,y)" on the line that names the window.
check_mapped_in_place() {
  local name=$1 fhex now
  fhex=$(printf '0x%x' "$((frame))")
  now="($((x - e[0])),$((y - e[2])))"
  local moves
  moves=$(awk -v f="$fhex," '
    /^[A-Za-z]+ event/ { ev = $1 }
    { for (i = 1; i < NF; i++) if ($i == "window" && $(i + 1) == f) {
        if (ev == "MapNotify") print "map";
        else if (ev == "ConfigureNotify" && match($0, /\(-?[0-9]+,-?[0-9]+\)/)) print substr($0, RSTART, RLENGTH)
      } }' "$out/$name-xev.log")
  local at_map
  at_map=$(awk '/^map$/ {print last; exit} {last = $0}' <<<"$moves")
  [ "$at_map" = "$now" ] || fail "$name: frame mapped at $at_map, now at $now (frame events: $(tr '\n' ' ' <<<"$moves"))"
  # Openbox configures a new frame at (0,0) before placing it; after the first real place nothing moves.
  local places
  places=$(awk '$0 != "map" && $0 != "(0,0)"' <<<"$moves" | sort -u | wc -l)
  [ "$places" -le 1 ] || fail "$name: the frame moved: $(tr '\n' ' ' <<<"$moves")"
}

stop_program() {
  close_by_alt_f4
  local rc=0
  wait "$app" || rc=$?
  [ "$rc" = 0 ] || fail "exit code $rc, expected 0"
}

stop_display() {
  stop_started_processes
}

# ---- 1280x1024

start_display main 1280x1024
start_program main
[ "$width" = 917 ] && [ "$height" = 647 ] || fail "client area ${width}x${height}, expected 917x647"

hints=$(xprop -id "$win" WM_NORMAL_HINTS)
grep -q 'minimum size: 917 by 647' <<<"$hints" || fail "minimum size hint: $hints"
grep -q 'maximum size: 917 by 647' <<<"$hints" || fail "maximum size hint: $hints"

# _MOTIF_WM_HINTS = flags, functions, decorations, ...: moving (functions 4) and closing (32) only, and a
# border, a title and the window menu (decorations 2, 8, 16); no resizing (functions 2, decorations 4),
# no minimising (8, 32) and no maximising (16, 64).
motif=$(xprop -id "$win" _MOTIF_WM_HINTS | sed 's/.*= //')
IFS=', ' read -r -a m <<<"$motif"
[ "$((m[0] & 3))" = 3 ] || fail "Motif hints do not set functions and decorations: $motif"
[ "$((m[1]))" = 36 ] || fail "Motif functions $((m[1])), expected 36 (move and close): $motif"
[ "$((m[2]))" = 26 ] || fail "Motif decorations $((m[2])), expected 26 (border, title, menu): $motif"

# What openbox makes of the hints. It lets no hint of a normal window remove minimising (its client.c:
# "dont let mwm hints kill any buttons"), so MINIMIZE stays; the rest must be gone.
actions=$(xprop -id "$win" _NET_WM_ALLOWED_ACTIONS)
for action in MAXIMIZE_HORZ MAXIMIZE_VERT RESIZE; do
  grep -q "_NET_WM_ACTION_$action\b" <<<"$actions" && fail "openbox allows $action: $actions"
done
grep -q '_NET_WM_ACTION_MOVE\b' <<<"$actions" && grep -q '_NET_WM_ACTION_CLOSE\b' <<<"$actions" ||
  fail "openbox does not allow moving and closing: $actions"

[ "$(xprop -id "$win" _NET_WM_NAME)" = '_NET_WM_NAME(UTF8_STRING) = "Vellomar"' ] || fail "title: $(xprop -id "$win" _NET_WM_NAME)"
[ "$(xprop -id "$win" WM_NAME)" = 'WM_NAME(STRING) = "Vellomar"' ] || fail "WM_NAME: $(xprop -id "$win" WM_NAME)"
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ -n "$wm_class" ] || fail "the desktop entry has no StartupWMClass"
classes=$(xprop -id "$win" WM_CLASS)
grep -qF "\"$wm_class\"" <<<"$classes" || fail "$classes lacks the desktop entry's $wm_class"
# Read whole before searching: grep -q ending early would break xprop's pipe and fail the pipeline.
icons=$(xprop -id "$win" _NET_WM_ICON)
grep -q 'Icon (64 x 64)' <<<"$icons" || fail "no 64x64 icon in _NET_WM_ICON"

outer_w=$((917 + e[0] + e[1]))
outer_h=$((647 + e[2] + e[3]))
want_x=$(((screen_w - outer_w) / 2))
want_y=$(((screen_h - outer_h) / 2))
[ $((x - e[0])) = "$want_x" ] && [ $((y - e[2])) = "$want_y" ] ||
  fail "frame at $((x - e[0])),$((y - e[2])), expected $want_x,$want_y (frame extents $extents)"
check_mapped_in_place main

memo_mean() {
  import -window root "$1"
  convert "$1" -crop "881x569+$((x + 16))+$((y + 56))" -colorspace Gray -format '%[fx:mean]' info:
}
before=$(memo_mean "$out/before.png")
awk -v b="$before" 'BEGIN { exit !(b > 0.98) }' || fail "the result box is not empty and white at the start (mean grey $before)"

# The focus is in Edit1 with its text selected: typing replaces it. Then a click on Berechnung.
xdotool type --delay 20 "3000"
xdotool mousemove --window "$win" 296 32 click 1
# The result box takes the whole text at once: once it is darker, it holds the result.
filled() {
  after=$(memo_mean "$out/vellomar-window.png")
  detail="mean grey $before before, $after now"
  awk -v b="$before" -v a="$after" 'BEGIN { exit !(a < b - 0.05) }'
}
await "result box filled with digits" filled
# 3000 digits fill about 30 lines of the box; the preset 10000 would fill all of it.
lower=$(convert "$out/vellomar-window.png" -crop "860x110+$((x + 18))+$((y + 56 + 450))" -colorspace Gray \
  -format '%[fx:mean]' info:)
awk -v l="$lower" 'BEGIN { exit !(l > 0.99) }' || fail "the typed count 3000 did not take effect (mean grey $lower)"

# A count that is no number: the error box, captioned exactly "Vellomar", closed with Enter on its OK button.
xdotool key Tab # from the button on to Edit1, selecting its text
xdotool type --delay 20 "abc"
xdotool mousemove --window "$win" 296 32 click 1
box=$(await_box "for the count abc")
[ "$(xprop -id "$box" _NET_WM_NAME)" = '_NET_WM_NAME(UTF8_STRING) = "Vellomar"' ] ||
  fail "error box title: $(xprop -id "$box" _NET_WM_NAME)"
import -window root "$out/error-box.png"
xdotool windowactivate --sync "$box" key Return
box_closed() { ! xwininfo -id "$box" 2>/dev/null | grep -q IsViewable; }
await "close of the error box after Enter" box_closed

stop_program
echo "ok: window ${width}x${height} at $x,$y, frame $extents, Motif $motif, screenshot $out/vellomar-window.png"
stop_display

# ---- 800x600: the outer window at +0+0, its caption bar on the screen

start_display small 800x600
start_program small
[ $((x - e[0])) = 0 ] && [ $((y - e[2])) = 0 ] ||
  fail "800x600: frame at $((x - e[0])),$((y - e[2])), expected 0,0 (frame extents $extents)"
[ "${e[2]}" -gt 0 ] || fail "800x600: no caption bar above the client (frame extents $extents)"
check_mapped_in_place small
import -window root "$out/small-screen.png"
stop_program
echo "ok: 800x600 frame at 0,0, client at $x,$y, screenshot $out/small-screen.png"
stop_display

# ---- 192 dots per inch: the same pixels as at 96

# differing <a> <b> <difference image>: how many pixels of two screenshots differ.
differing() { compare -metric AE "$out/$1" "$out/$2" "$out/$3" 2>&1 || true; }

# shot <window> <file> [<reference>]: a screenshot of the window once it has been drawn: two in a row the
# same, or, given a screenshot to match, one that matches it (so a change still being drawn is waited
# for, and a difference that stays fails the test at the cap).
shot() {
  local window=$1 file=$2 reference=${3:-}
  drawn() {
    import -window "$window" "$out/$file"
    if [ -n "$reference" ]; then
      detail="$(differing "$reference" "$file" "${file%.png}-difference.png") pixels of $file differ from $reference"
      [ "$(differing "$reference" "$file" "${file%.png}-difference.png")" = 0 ]
    else
      [ -f "$out/$file.last" ] && [ "$(differing "$file.last" "$file" "$file.last-difference.png")" = 0 ] && return 0
      mv "$out/$file" "$out/$file.last"
      return 1
    fi
  }
  await "drawn $file" drawn
  rm -f "$out/$file.last" "$out/$file.last-difference.png"
}

# client_shots <name> [<reference name>]: the client area with the focus on the button, where no caret
# blinks, in <name>-window.png; then the error box for the count abc in <name>-box.png, closed again. With
# a reference, each must come out pixel for pixel as the reference's.
client_shots() {
  xdotool windowactivate --sync "$win"
  xdotool key Tab Tab
  shot "$win" "$1-window.png" "${2:+$2-window.png}"
  xdotool key Tab
  xdotool type --delay 20 "abc"
  xdotool key Tab Tab space
  local box
  box=$(await_box "$1: for the count abc")
  shot "$box" "$1-box.png" "${2:+$2-box.png}"
  xdotool windowactivate --sync "$box" key Return
}

start_display dpi96 1280x1024
start_program dpi96
client_shots dpi-96
stop_program
stop_display

start_display dpi192 1280x1024
xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "$(printf 'Xft.dpi:\t192\n')"
start_program dpi192 QT_FONT_DPI=192
client_shots dpi-192 dpi-96
stop_program
stop_display

echo "ok: the client area and the error box at 192 dots per inch are the ones at 96"
