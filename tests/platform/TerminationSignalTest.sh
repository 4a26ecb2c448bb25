#!/usr/bin/env bash
# The real program on a virtual X server with openbox, ended by SIGTERM, SIGINT and SIGHUP in three states:
#   idle:        closes like the close box, exit code 0;
#   calculating: 100,000,000 digits (days of work) are running: ends within a second with the signal's
#                status (128 + its number);
#   error box:   the box for the count "abc" is open: the same;
#   X stopped:   idle, with the X server stopped (SIGSTOP), so that the program's clean end waits for an answer
#                that never comes: its watchdog ends it within a second by the signal.
# The time from the signal to the end of the process is printed for each.
#   TerminationSignalTest.sh <vellomar executable> <directory for logs>
set -euo pipefail
exe=$1
out=$2
mkdir -p "$out"

wait_cap=150
. "$(dirname "$0")/XDisplay.sh"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
start_xvfb "$out/xvfb.log" 1280x1024
xvfb=${pids[0]}
start_openbox "$out/openbox.log"

# A background job of a script starts with SIGINT ignored, which the program would keep; it starts here
# with every one of the three at its default, as from a terminal or a session.
start_program() {
  env --default-signal=TERM,INT,HUP "$exe" >"$out/vellomar-$1.log" 2>&1 &
  app=$!
  pids+=($app)
  win=$(await_window "$1")
  xdotool windowactivate --sync "$win"
}

cpu_ticks() { awk '{print $14 + $15}' "/proc/$app/stat"; }

# Waits for the program to end; sets rc and ms (from the signal to the end). A calculation of 100000000
# digits would take hours, so one that ends within the test's cap was stopped by the signal.
end_after_signal() {
  local signal=$1 sent
  sent=$(date +%s%N)
  kill "-$signal" "$app"
  ended() { ! kill -0 "$app" 2>/dev/null; }
  await "end of the program after SIG$signal" ended
  ms=$((($(date +%s%N) - sent) / 1000000))
  rc=0
  wait "$app" || rc=$?
}

declare -A number=([TERM]=15 [INT]=2 [HUP]=1)
for signal in TERM INT HUP; do
  for state in idle calculating error-box x-stopped; do
    name="$signal-$state"
    start_program "$name"
    expected=0
    case $state in
      idle) ;;
      calculating)
        xdotool type --delay 10 100000000
        xdotool mousemove --window "$win" 296 32 click 1
        # Running: the program keeps using CPU (however little of it a busy machine gives).
        before=$(cpu_ticks)
        calculating() { [ "$(cpu_ticks)" -gt "$((before + 20))" ]; }
        await "calculation running ($name: 20 CPU ticks after the click)" calculating
        expected=$((128 + number[$signal]))
        ;;
      error-box)
        xdotool type --delay 10 abc
        xdotool mousemove --window "$win" 296 32 click 1
        await_box "$name: for the count abc" >/dev/null
        expected=$((128 + number[$signal]))
        ;;
      x-stopped)
        sleep 0.3
        kill -STOP "$xvfb"
        expected=$((128 + number[$signal]))
        ;;
    esac
    end_after_signal "$signal"
    [ "$state" = x-stopped ] && kill -CONT "$xvfb"
    [ "$rc" = "$expected" ] || fail "$name: status $rc, expected $expected (log: $(cat "$out/vellomar-$name.log"))"
    echo "ok: SIG$signal $state: status $rc after $ms ms"
  done
done
