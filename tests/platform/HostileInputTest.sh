#!/usr/bin/env bash
# The real program on a virtual X server with openbox, given what a hostile or clumsy user gives it:
#   1. thousands of clicks queued on Berechnung while the program cannot take them, then let loose: the runs
#      nest until the stack check refuses one with an error box, every run that started finishes, and the
#      result box holds the right result; then clicks on the window behind the box, and the box closed by
#      Enter;
#   2. the same with the Enter key held down on the focused button (queued presses, then auto-repeat);
#   3. 50 MB pasted into the edit box: the window stays idle, and the error box for the count comes at once;
# and after all of it the window closes with exit code 0. After the error boxes the keyboard reaches the
# controls again. The program runs on a 1 MB stack (see below). Then the same program under ulimit -s 512: the first click computes, and queued clicks
# are refused as on the full stack. The waits are for what the program does (a box, coming to rest), never
# for a time, so that a busy machine only makes them longer. Figures (nesting depth is not visible from
# outside; CPU time, time to the box) are printed.
#   HostileInputTest.sh <vellomar executable> <directory for logs and screenshots>
set -euo pipefail
exe=$1
out=$2
mkdir -p "$out"
data_dir=$(cd "$(dirname "$0")/../data" && pwd)

. "$(dirname "$0")/XDisplay.sh"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
start_xvfb "$out/xvfb.log" 1280x1024
start_openbox "$out/openbox.log"

# start_program <name> [stack size in KB]: the program in $app, its window in $win.
start_program() {
  (
    [ -z "${2:-}" ] || ulimit -s "$2"
    exec "$exe"
  ) >"$out/vellomar-$1.log" 2>&1 &
  app=$!
  pids+=($app)
  win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Vellomar$' | head -n 1) || fail "$1: no window titled Vellomar"
  sleep 0.5
}
# A stack of 1 MB (the click's reserve is then 512 KB, as on the default 8 MB): the nesting is refused after
# a hundred levels or so, fewer clicks than the X server has already written to the program's socket when it
# goes on. On 8 MB it takes thousands, and whether they come in time to nest, before the runs started so
# far have finished, depends on how fast the X server and Qt's reading thread are scheduled.
start_program main 1024

# CPU time of the program so far, in clock ticks.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$app/stat"; }
alive() { kill -0 "$app" 2>/dev/null || fail "the program ended (logs: $(cat "$out"/vellomar-*.log))"; }
# Waits until the program has used no CPU for half a second: every run has ended.
wait_idle() {
  local before after
  for _ in $(seq 120); do
    alive
    before=$(cpu_ticks)
    sleep 0.5
    after=$(cpu_ticks)
    [ "$before" = "$after" ] && return 0
  done
  fail "the program did not come to rest"
}
# The error boxes: visible windows titled Vellomar other than the main window.
boxes() { xdotool search --onlyvisible --name '^Vellomar$' 2>/dev/null | grep -vx "$win" || true; }
# Prints the first error box once one is open; fails only when the program has come to rest without one,
# so however slowly a loaded machine lets it work through the queued input, it is waited for.
await_box() {
  local box before quiet=0
  while [ "$quiet" -lt 4 ]; do
    alive
    box=$(boxes | head -n 1)
    [ -n "$box" ] && echo "$box" && return 0
    before=$(cpu_ticks)
    sleep 0.25
    if [ "$(cpu_ticks)" = "$before" ]; then quiet=$((quiet + 1)); else quiet=0; fi
  done
  return 1
}
# The keyboard reaches the controls: Tab from the focused button gives the edit box the focus with its text
# selected, so the typed count replaces it. After a lost activation Tab moves no focus that Qt counts, the
# text is not selected, and the count would be appended instead.
check_keyboard() {
  xdotool key Tab
  xdotool type --delay 10 "$1"
  xdotool key ctrl+a ctrl+c
  sleep 0.3
  local text
  text=$(xclip -o -selection clipboard 2>/dev/null || true)
  [ "$text" = "$1" ] || fail "$2: Tab and typing $1 left '$text' in the edit box: the keyboard does not reach the controls"
  xdotool key Tab Tab # back on the button
}
# Closes every error box that is open, as often as new ones come; prints how many it closed.
close_boxes() {
  local closed=0 box quiet=0
  while [ "$quiet" -lt 6 ]; do
    alive
    box=$(boxes | head -n 1)
    if [ -z "$box" ]; then
      quiet=$((quiet + 1))
      sleep 0.25
      continue
    fi
    quiet=0
    xdotool windowactivate --sync "$box" key Return 2>/dev/null || true
    closed=$((closed + 1))
    sleep 0.1
  done
  echo "$closed"
}
# The result box's whole text, copied out of it as a user would.
memo_text() {
  xdotool mousemove --window "$win" 450 300 click 1
  sleep 0.2
  xdotool key ctrl+a ctrl+c
  sleep 0.3
  xclip -o -selection clipboard 2>/dev/null || true
}
expected=$(head -c 2002 "$data_dir/e-digits-100000.txt")

# Count 2000: one progress point per run, a few milliseconds a run.
xdotool windowactivate --sync "$win"
xdotool type --delay 10 "2000"
button_x=296
button_y=32

# 1. Queued clicks: the program is stopped while the X server queues 6000 clicks for it (Qt takes about half
#    of them as clicks, the others fold into double-clicks).
xdotool mousemove --window "$win" $button_x $button_y
kill -STOP "$app"
xdotool click --repeat 6000 --delay 0 1
start_ticks=$(cpu_ticks)
kill -CONT "$app"
box=$(await_box) || fail "6000 queued clicks brought no error box"
import -window root "$out/stack-overflow-box.png"
closed=$(close_boxes)
wait_idle
check_keyboard 2000 "after the queued clicks"
[ "$(memo_text)" = "$expected" ] || fail "after the queued clicks the result box does not hold the 2000-digit result"
echo "ok: 6000 queued clicks: $closed error box(es), every run finished, the keyboard reaches the controls, $(($(cpu_ticks) - start_ticks)) CPU ticks"

# 1b. Clicks on the window while the refusal's box is open, and the box closed by Enter wherever the focus
#     went, as a user would: afterwards the keyboard reaches the controls.
xdotool mousemove --window "$win" $button_x $button_y
kill -STOP "$app"
xdotool click --repeat 6000 --delay 0 1
kill -CONT "$app"
await_box >/dev/null || fail "the second 6000 queued clicks brought no error box"
xdotool click --repeat 1000 --delay 0 1
sleep 0.3
xdotool key Return
closed=$(close_boxes)
wait_idle
check_keyboard 2000 "after clicks on the window behind the box"
echo "ok: 1000 clicks on the window behind the box, the box closed by Enter: the keyboard reaches the controls"

# 2. Enter held down on the focused button: 6000 presses queued, then auto-repeat at 30 per second. The
#    presses go to whichever window has the focus, so each error box is closed by one of the next presses
#    and the one after that presses the button again: the boxes come and go while the keys last.
xdotool mousemove --window "$win" $button_x $button_y click 1
wait_idle
kill -STOP "$app"
xdotool key --repeat 6000 --delay 0 Return
# The boxes live for milliseconds; the X server reports every window made on the screen.
xev -root -event substructure >"$out/windows-made.log" 2>&1 &
watcher=$!
pids+=($watcher)
sleep 0.3
kill -CONT "$app"
xdotool key --repeat 60 --delay 33 Return
closed=$(close_boxes)
wait_idle
kill "$watcher"
seen=$(grep -c '^CreateNotify' "$out/windows-made.log" || true)
[ "$seen" -ge 1 ] || fail "Enter held on the button brought no error box"
wait_idle
check_keyboard 2000 "after the held Enter key"
[ "$(memo_text)" = "$expected" ] || fail "after the held Enter key the result box does not hold the 2000-digit result"
echo "ok: Enter held on the button: $seen windows made on the screen (error boxes and their frames), every run finished"

# 3. 50 MB pasted into the edit box.
head -c 50000000 /dev/zero | tr '\0' '7' | xclip -selection clipboard -loops 1 &
pids+=($!)
sleep 0.5
xdotool mousemove --window "$win" 140 32 click 1
xdotool key ctrl+a ctrl+v
wait_idle
before=$(cpu_ticks)
sleep 3
idle=$(($(cpu_ticks) - before))
# 3 s are 300 ticks of one core; a caret that reshapes 50 MB would take all of them.
[ "$idle" -le 30 ] || fail "with 50 MB pasted the idle program took $idle of 300 CPU ticks in 3 s"
xdotool mousemove --window "$win" $button_x $button_y
clicked=$(date +%s%N)
xdotool click 1
box=$(await_box) || fail "no error box for the pasted count"
shown_ms=$((($(date +%s%N) - clicked) / 1000000))
sleep 0.3
import -window root "$out/pasted-count-box.png"
geometry=$(xwininfo -id "$box" | awk '/^  Width:/ {w = $2} /^  Height:/ {h = $2} END {print w "x" h}')
close_boxes >/dev/null
echo "ok: 50 MB pasted: $idle CPU ticks in 3 s idle, error box ${geometry} after ${shown_ms} ms"

xdotool windowactivate --sync "$win" key --clearmodifiers alt+F4
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "the program did not end after Alt+F4"
rc=0
wait "$app" || rc=$?
[ "$rc" = 0 ] || fail "exit code $rc, expected 0; log: $(cat "$out/vellomar-main.log")"
echo "ok: closed with exit code 0"

# 4. A stack of 512 KB: the click's reserve shrinks with it, so a run still starts, and nesting is refused
#    as before, after far fewer levels.
start_program small-stack 512
xdotool windowactivate --sync "$win"
xdotool type --delay 10 "2000"
xdotool mousemove --window "$win" $button_x $button_y click 1
wait_idle
[ -z "$(boxes)" ] || fail "with a 512 KB stack the first click brought an error box"
[ "$(memo_text)" = "$expected" ] || fail "with a 512 KB stack the first click did not compute the 2000-digit result"
xdotool mousemove --window "$win" $button_x $button_y
kill -STOP "$app"
xdotool click --repeat 600 --delay 0 1
kill -CONT "$app"
await_box >/dev/null || fail "with a 512 KB stack 600 queued clicks brought no error box"
closed=$(close_boxes)
wait_idle
check_keyboard 2000 "with a 512 KB stack, after the queued clicks"
[ "$(memo_text)" = "$expected" ] || fail "with a 512 KB stack the queued clicks did not end with the 2000-digit result"
echo "ok: 512 KB stack: the first click computes; 600 queued clicks: $closed error box(es), every run finished"
