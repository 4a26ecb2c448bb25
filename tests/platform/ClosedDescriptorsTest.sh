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
# The program opens the three first thing, before Qt opens anything; a minute is the cap for a loaded machine.
for _ in $(seq 600); do
  [ -L "/proc/$pid/fd/0" ] && [ -L "/proc/$pid/fd/1" ] && [ -L "/proc/$pid/fd/2" ] && break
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
