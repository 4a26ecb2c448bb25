#!/usr/bin/env bash
# Without a display the program says so on standard error and ends with exit code 1, never with an abort:
# once with no display named at all, once with an X display that does not exist.
set -uo pipefail
exe=$1
fail=0
check() {
  local what=$1
  shift
  local err rc
  err=$("$@" 2>&1 >/dev/null)
  rc=$?
  if [ "$rc" -ne 1 ]; then
    echo "FAIL ($what): exit code $rc, expected 1; stderr: $err"
    fail=1
  elif ! grep -q '^vellomar: cannot .*display' <<<"$err"; then
    echo "FAIL ($what): no clear message on stderr: $err"
    fail=1
  else
    echo "ok ($what): $(grep '^vellomar:' <<<"$err" | head -n 1)"
  fi
}
check "no display named" env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$exe"
check "absent X display" env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:4711 "$exe"
exit $fail
