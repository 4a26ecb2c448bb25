#!/usr/bin/env bash
# The real program placed by three window managers of Debian (openbox, icewm, xfwm4) on a screen smaller
# than the window (800x600) and on a large one (1920x1080). The frame's real geometry is read from the X
# server (the window manager's frame window, and _NET_FRAME_EXTENTS): it must be centred by its outer size,
# or at 0,0 where it is larger than the screen. One line per case is printed.
#
# Known deviation, checked as such: xfwm4 takes a window whose frame is as large as the screen for a
# maximised one (_NET_WM_STATE_MAXIMIZED_*), drops its borders (extents 5,5,29,5 answered, 0,0,24,0 given)
# and keeps the frame where the bordered one would have stood, 5,5; it then refuses every move and, as the
# window cannot be maximised, every request to restore it. There the frame must at least lie on the screen
# with its caption bar.
#   PlacementTest.sh <vellomar executable> <directory for logs>
set -euo pipefail
exe=$1
out=$2
mkdir -p "$out"

# The cap of each case's waits (its deadline is set anew for every case).
wait_cap=60
. "$(dirname "$0")/XDisplay.sh"
require_tools icewm xfwm4
unset WAYLAND_DISPLAY QT_QPA_PLATFORM QT_FONT_DPI

# start_wm <name> <log>: the window manager, waited for until it has announced itself on the root window.
start_wm() {
  case $1 in
    openbox) start_openbox "$2" && return ;;
    icewm) icewm >"$2" 2>&1 & ;;
    xfwm4) xfwm4 --compositor=off >"$2" 2>&1 & ;;
  esac
  pids+=($!)
  await_window_manager $! "$1" "$2"
}

# frame_geometry <client>: the client's outermost ancestor below the root, as "x y width height".
frame_geometry() {
  local root frame=$1 parent info
  root=$(xwininfo -root | awk '/Window id:/ {print $4}')
  for _ in $(seq 50); do
    parent=$(xwininfo -id "$frame" -children | awk '/Parent window id:/ {print $4}')
    [ "$((parent))" = "$((root))" ] && break
    frame=$parent
  done
  info=$(xwininfo -id "$frame")
  awk '/Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4} /^  Width:/ {w = $2}
       /^  Height:/ {h = $2} END {print x, y, w, h}' <<<"$info"
}

failures=()
for wm in openbox icewm xfwm4; do
  for size in 800x600 1920x1080; do
    name="$wm-$size"
    deadline=$((SECONDS + wait_cap))
    started=$SECONDS
    start_xvfb "$out/$name-xvfb.log" "$size"
    start_wm "$wm" "$out/$name-wm.log"
    "$exe" >"$out/$name-vellomar.log" 2>&1 &
    pids+=($!)
    win=$(await_window "$name")
    # Until the frame has stopped changing.
    last=
    stable() {
      now="$(frame_geometry "$win") $(xprop -id "$win" _NET_FRAME_EXTENTS)"
      detail=$now
      [ "$now" = "$last" ] && return 0
      last=$now
      sleep 0.25
      return 1
    }
    await "frame at rest ($name)" stable
    read -r fx fy fw fh <<<"$(frame_geometry "$win")"
    extents=$(xprop -id "$win" _NET_FRAME_EXTENTS | sed 's/.*= //')
    want_x=$(((screen_w - fw) / 2))
    want_y=$(((screen_h - fh) / 2))
    [ "$want_x" -ge 0 ] || want_x=0
    [ "$want_y" -ge 0 ] || want_y=0
    line="$name: frame ${fw}x${fh} at $fx,$fy (extents $extents), centred at $want_x,$want_y ($((SECONDS - started)) s)"
    if [ "$fx,$fy" = "$want_x,$want_y" ]; then
      echo "ok: $line"
    elif [ "$name" = xfwm4-800x600 ] && [ "$fx" -ge 0 ] && [ "$fy" -ge 0 ] && [ "$fy" -lt 30 ]; then
      echo "known: $line"
    else
      echo "WRONG: $line"
      failures+=("$name")
    fi
    stop_started_processes
  done
done
[ ${#failures[@]} = 0 ] || fail "misplaced on ${failures[*]}"
