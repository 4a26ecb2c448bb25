#!/usr/bin/env bash
# Startup notification on X11, which the desktop entry promises with StartupNotify=true: a launcher hands
# the program DESKTOP_STARTUP_ID, and the program ends the launch feedback (the busy cursor, the task bar's
# "starting" entry) once its window is up, by broadcasting a message on the root window
# (_NET_STARTUP_INFO_BEGIN). Started without an id, it broadcasts nothing.
#   StartupNotifyTest.sh <vellomar executable> <directory for the logs> <desktop entry>
set -euo pipefail
exe=$1
out=$2
entry=$3
mkdir -p "$out"

wait_cap=60
. "$(dirname "$0")/XDisplay.sh"

unset WAYLAND_DISPLAY QT_QPA_PLATFORM DESKTOP_STARTUP_ID

grep -qxF 'StartupNotify=true' "$entry" || fail "the desktop entry lacks StartupNotify=true"

start_xvfb "$out/xvfb.log" 1280x1024
start_openbox "$out/openbox.log"

# run <name> [VAR=value...]: the program until its window is visible, with the root window's client
# messages (sent with the property-change mask, as startup notification does) in <name>-xev.log.
run() {
  local name=$1 app watch
  shift
  local log=$out/$name-xev.log
  stdbuf -oL xev -root -event property >"$log" 2>&1 &
  watch=$!
  pids+=($watch)
  # A property changed on the root window by the test: once xev has logged it, it has logged every message
  # the X server handled before it.
  marked() {
    xprop -root -f "$1" 8s -set "$1" 1
    grep -q "($1)" "$log"
  }
  await "xev watching the root window" marked _VELLOMAR_TEST_WATCHING
  env "$@" "$exe" >"$out/$name-vellomar.log" 2>&1 &
  app=$!
  pids+=($app)
  win=$(await_window "$name")
  # The program sends the message right after its request to map the window, which the X server handles
  # before the window manager's mapping that makes the window visible.
  await "xev having logged the events up to the window's mapping" marked _VELLOMAR_TEST_MAPPED
  kill "$app" "$watch"
  wait "$app" "$watch" 2>/dev/null || true
}

run launched DESKTOP_STARTUP_ID="vellomar-test-$$_TIME0"
grep -q '(_NET_STARTUP_INFO_BEGIN)' "$out/launched-xev.log" ||
  fail "started with DESKTOP_STARTUP_ID, the program ended no launch feedback (see $out/launched-xev.log)"
run plain
! grep -q '(_NET_STARTUP_INFO_BEGIN)' "$out/plain-xev.log" ||
  fail "started without DESKTOP_STARTUP_ID, the program still sent a startup message"
echo "ok: the window ends the launch feedback of its startup id"
