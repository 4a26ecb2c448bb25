#!/usr/bin/env bash
# Started with its standard descriptors closed (as by "0<&- 1>&- 2>&-"), the window program runs with
# /dev/null on each of them, so that nothing it opens later (a display connection, an eventfd) takes their
# numbers and gets the bytes meant for standard error; SIGTERM then ends it as usual, with exit code 0.
# Qt's offscreen platform stands in for a display.
set -uo pipefail
exe=$1
QT_QPA_PLATFORM=offscreen "$exe" 0<&- 1>&- 2>&- &
pid=$!
fail=0
# The program opens the three first thing, before Qt opens anything; until then the dynamic loader opens
# each library on the lowest free number, 0 included, for a moment. Then it waits for SIGTERM's handler
# (SigCgt in /proc, bit 14) and its main thread's sleep in the message loop's poll: a signal before that
# would end the starting program by its default action. A minute is the cap for a loaded machine.
on_null() { [ "$(readlink "/proc/$pid/fd/$1" 2>/dev/null)" = /dev/null ]; }
ready() {
  on_null 0 && on_null 1 && on_null 2 || return 1
  local caught
  caught=$(awk '/^SigCgt:/ {print $2}' "/proc/$pid/status" 2>/dev/null)
  [ -n "$caught" ] && (((0x$caught >> 14) & 1)) && grep -q poll "/proc/$pid/wchan" 2>/dev/null
}
for _ in $(seq 600); do
  ready && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
for fd in 0 1 2; do
  target=$(readlink "/proc/$pid/fd/$fd" || echo "closed")
  if [ "$target" != /dev/null ]; then
    echo "FAIL: descriptor $fd is $target, not /dev/null"
    fail=1
  fi
done
kill -TERM "$pid"
wait "$pid"
status=$?
if [ "$status" -ne 0 ]; then
  echo "FAIL: exit code $status after SIGTERM"
  fail=1
fi
[ "$fail" = 0 ] && echo "standard descriptors 0-2 on /dev/null"
exit $fail
