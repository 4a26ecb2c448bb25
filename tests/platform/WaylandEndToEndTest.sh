#!/usr/bin/env bash
# Starts the real program on Wayland, under Debian's weston with its headless backend and no X server, and
# checks what the compositor was told and shows: the window's title, application id and fixed size, that
# the window is drawn (a weston screenshot), that it stays up; then SIGTERM, the compositor-independent
# request to end (the headless backend has no input, and weston offers no way to close a client's window),
# and exit code 0.
#   WaylandEndToEndTest.sh <vellomar executable> <directory for the logs and the screenshot> <application id>
set -euo pipefail
exe=$1
out=$2
app_id=$3
rm -rf "$out"
mkdir -p "$out"
screen_w=1280
screen_h=1024

. "$(dirname "$0")/../support/RequireTools.sh"
require_tools weston weston-screenshooter convert

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# One cap for every wait, generous for a loaded machine; each wait polls for the state it needs until then.
wait_cap=60
deadline=$((SECONDS + wait_cap))
# await <state> <command...>: runs the command until it succeeds; past the deadline the test fails, saying
# which state it waited for and what the command last saw, if it set detail.
await() {
  local state=$1
  shift
  detail=
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "no $state within the test's $wait_cap s${detail:+ ($detail)}"
    sleep 0.1
  done
}

runtime=$(mktemp -d)
chmod 700 "$runtime"
pids=()
cleanup() {
  for p in "${pids[@]}"; do
    kill "$p" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$runtime"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR=$runtime
unset DISPLAY
socket=vellomar-test
# Weston 10 (Debian 12) names its backends by module file, later ones (Ubuntu 24.04's 13) by plain name.
backend=headless
weston --help 2>&1 | grep -q 'headless-backend\.so' && backend=headless-backend.so
# --debug allows weston-screenshooter; pixman draws into memory, so the screenshot shows real pixels.
weston --backend=$backend --use-pixman --width=$screen_w --height=$screen_h --socket=$socket \
  --idle-time=0 --debug --log="$out/weston.log" >/dev/null 2>&1 &
pids+=($!)
weston_up() {
  detail=$(tail -n 5 "$out/weston.log" 2>/dev/null)
  [ -S "$runtime/$socket" ]
}
await "weston socket" weston_up
export WAYLAND_DISPLAY=$socket

# In the sanitized run: Qt's Wayland client and Mesa leave their allocations to the process's end, and only a
# full stack shows the library that made one (scripts/sanitizer-third-party.supp); a plain build ignores it.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0"
# WAYLAND_DEBUG=1 makes the client log every protocol message it sends and receives on standard error.
QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=1 "$exe" >"$out/vellomar.log" 2>"$out/wayland-debug.log" &
app=$!
pids+=($app)

# Mapped: the compositor configured the toplevel, the client acknowledged it and committed a buffer.
mapped() {
  kill -0 "$app" 2>/dev/null || fail "the program ended early: $(tail -n 5 "$out/wayland-debug.log" "$out/vellomar.log")"
  grep -q 'xdg_surface@[0-9]*\.ack_configure' "$out/wayland-debug.log" &&
    grep -q 'wl_surface@[0-9]*\.attach(wl_buffer' "$out/wayland-debug.log"
}
await "mapped window (configure acknowledged, a buffer attached)" mapped

log=$(grep -- ' -> xdg_toplevel@' "$out/wayland-debug.log")
grep -qF ".set_title(\"Vellomar\")" <<<"$log" || fail "no title Vellomar: $log"
grep -qF ".set_app_id(\"$app_id\")" <<<"$log" || fail "application id is not $app_id: $log"
grep -qF ".set_min_size(917, 647)" <<<"$log" || fail "minimum size is not 917x647: $log"
grep -qF ".set_max_size(917, 647)" <<<"$log" || fail "maximum size is not 917x647: $log"

# The result box, 881x569 pixels of the window's white, is there once the compositor has drawn the window's
# first frames; weston's own background has no white.
white=0
result_box_shown() {
  local shot
  (cd "$out" && weston-screenshooter) || fail "weston-screenshooter failed"
  shot=$(ls "$out"/wayland-screenshot-*.png | head -n 1)
  mv "$shot" "$out/vellomar-wayland.png"
  white=$(convert "$out/vellomar-wayland.png" -fill black +opaque white -format '%[fx:mean*w*h]' info:)
  detail="$white white pixels in the last screenshot"
  awk -v w="$white" 'BEGIN { exit !(w >= 881 * 569 * 0.95) }'
}
await "result box on the screen" result_box_shown

kill -0 "$app" 2>/dev/null || fail "the program did not stay up"
kill -TERM "$app"
ended() { ! kill -0 "$app" 2>/dev/null; }
await "end of the program after SIGTERM" ended
rc=0
wait "$app" || rc=$?
[ "$rc" = 0 ] || fail "exit code $rc, expected 0; log: $(cat "$out/vellomar.log")"
echo "ok: mapped on weston as $app_id, 917x647 fixed, $white white pixels, screenshot $out/vellomar-wayland.png"
