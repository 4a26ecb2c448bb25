#!/usr/bin/env bash
# Whatever keeps the window from coming up, the program says so on standard error and ends with exit code 1,
# never with an abort: no display named, an X or a Wayland display that does not exist, and each platform
# plugin that Debian's Qt ships and that can fail here (linuxfb without a framebuffer, a plugin that does not
# exist, offscreen configured with no screen or with a missing configuration, eglfs and minimalegl without a
# GPU).
set -uo pipefail
exe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo '{ "screens": [] }' >"$work/no-screen.json"

check() {
  local what=$1
  shift
  local err rc
  err=$(timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" "$exe" 2>&1 >/dev/null)
  rc=$?
  if [ "$rc" -ne 1 ]; then
    echo "FAIL ($what): exit code $rc, expected 1; stderr: $err"
    return 1
  elif ! grep -q '^vellomar: cannot start the window' <<<"$err"; then
    echo "FAIL ($what): no clear message on stderr: $err"
    return 1
  fi
  echo "ok ($what): $(grep '^vellomar:' <<<"$err" | head -n 1)"
}
# The starts are independent: all at once, their reports in order.
pids=()
start() {
  check "$@" >"$work/${#pids[@]}.out" 2>&1 &
  pids+=($!)
}
start "no display named"
start "absent X display" DISPLAY=:4711
start "xcb asked for, no DISPLAY" QT_QPA_PLATFORM=xcb
start "absent Wayland display" XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=vellomar-absent
start "linuxfb, no framebuffer device" QT_QPA_PLATFORM=linuxfb:fb=/dev/vellomar-no-such-fb
start "linuxfb on a file that is no framebuffer" QT_QPA_PLATFORM=linuxfb:fb=/dev/null
start "unknown plugin" QT_QPA_PLATFORM=vellomar-no-such-plugin
start "offscreen with no screen" QT_QPA_PLATFORM=offscreen:configfile="$work/no-screen.json"
start "offscreen with a missing configuration" QT_QPA_PLATFORM=offscreen:configfile="$work/missing.json"
for plugin in eglfs minimalegl; do
  # Only where no GPU makes them work after all.
  if [ ! -e /dev/dri/card0 ]; then
    start "$plugin without a GPU" QT_QPA_PLATFORM=$plugin
  fi
done
fail=0
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || fail=1
  cat "$work/$i.out"
  grep -q '^ok' "$work/$i.out" || fail=1
done
exit $fail
