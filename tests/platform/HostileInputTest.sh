#!/usr/bin/env bash
# The real program on a virtual X server with openbox, given what a hostile or clumsy user gives it:
#   1. thousands of clicks queued on Berechnung while the program cannot take them, then let loose: the runs
#      nest until the stack check refuses one with an error box, every run that started finishes, and the
#      result box holds the right result; then clicks on the window behind the box, and the box closed by
#      Enter;
#   2. the same with the Enter key held down on the focused button (queued presses, then auto-repeat);
#   3. 50 MB pasted into the edit box: the window stays idle, and the error box for the count comes at once;
# and after all of it the window closes with exit code 0. After the error boxes the keyboard reaches the
# controls again. The program runs on a 1 MB stack (see below). Then the same program under ulimit -s 512: the
# first click computes, and queued clicks are refused as on the full stack. The waits are for what the
# program does (a box, the clipboard's text, the answer to a ping, a CPU use that a running calculation
# cannot stay under), never for a time or a quiet CPU, so that a busy machine only makes them longer, up to
# one cap for the whole test.
# Figures (nesting depth is not visible from outside; CPU time, time to the box) are printed.
#   HostileInputTest.sh <vellomar executable> <directory for logs and screenshots>
set -euo pipefail
exe=$1
out=$2
mkdir -p "$out"
data_dir=$(cd "$(dirname "$0")/../data" && pwd)

wait_cap=240
. "$(dirname "$0")/XDisplay.sh"
require_tools xclip
require_python_module Xlib
here=$(cd "$(dirname "$0")" && pwd)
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
  win=$(await_window "$1")
  # Its windows titled Vellomar so far: the main window and a hidden one of Qt's. Any other is an error box.
  own=$(xdotool search --name '^Vellomar$')
}
# A stack of 1 MB (the click's reserve is then 512 KB, as on the default 8 MB): the nesting is refused after
# a hundred levels or so, fewer clicks than the X server has already written to the program's socket when it
# goes on. On 8 MB it takes thousands, and whether they come in time to nest, before the runs started so
# far have finished, depends on how fast the X server and Qt's reading thread are scheduled.
start_program main 1024

# CPU time of the program so far, in clock ticks.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$app/stat"; }
# resting <ticks> <seconds>: whether the program used at most <ticks> CPU ticks (100 a second of one core)
# over the next <seconds>, which sets spent. A running calculation takes all of a core it gets, and even
# with every core of the machine busy it gets a share well above a tenth; an idle one blinks its caret.
resting() {
  alive
  local before
  before=$(cpu_ticks)
  sleep "$2"
  spent=$(($(cpu_ticks) - before))
  detail="$spent CPU ticks in the last $2 s"
  [ "$spent" -le "$1" ]
}
# The program answers a ping (XPing.py) once it has taken every click and key press sent before it. Resting
# alone does not show that: a program that a loaded machine gives little time rests with input still queued.
answers_ping() {
  alive
  detail="no answer to a ping within 5 s"
  "$here/XPing.py" "$win" 5
}
# Waits until every run has ended: the input taken, then at most 10 ticks in a second.
wait_idle() { await "rest of the program (its input taken, then at most 10 CPU ticks in 1 s)" idle_now; }
idle_now() { answers_ping && resting 10 1; }
# The error boxes the program has made, shown or not yet shown by the window manager.
box_windows() { xdotool search --name '^Vellomar$' 2>/dev/null | grep -vxF "$own" || true; }
# clipboard_is <text>: whether the clipboard holds the text; sets clipboard to what it holds.
clipboard_is() {
  clipboard=$(xclip -o -selection clipboard 2>/dev/null || true)
  detail="the clipboard holds ${#clipboard} characters: '${clipboard:0:40}'"
  [ "$clipboard" = "$1" ]
}
# A marker in the clipboard, so that what is copied next cannot be mistaken for what was copied before; the
# xclip that holds it ends when the program takes the clipboard.
clear_clipboard() {
  printf 'cleared' | xclip -selection clipboard
  await "marker in the clipboard" clipboard_is cleared
}
# The keyboard reaches the controls: Tab from the focused button gives the edit box the focus with its text
# selected, so the typed count replaces it. After a lost activation Tab moves no focus that Qt counts, the
# text is not selected, and the count would be appended instead.
check_keyboard() {
  xdotool key Tab
  xdotool type --delay 10 "$1"
  clear_clipboard
  xdotool key ctrl+a ctrl+c
  # Once the program has taken the keys the clipboard holds the edit box's text, and it stays so.
  await "edit box text $1 in the clipboard $2: the keyboard does not reach the controls" clipboard_is "$1"
  xdotool key Tab Tab # back on the button
}
# close_boxes [ticks seconds]: closes every error box that is open, as often as new ones come, until the
# program has taken its input and rests (by default at most 10 CPU ticks in 1 s) with no box, shown or not,
# so every run that started has ended; counts them in closed.
close_boxes() {
  local ticks=${1:-10} seconds=${2:-1}
  closed=0
  none_left() {
    local box
    box=$(boxes | head -n 1)
    if [ -n "$box" ]; then
      xdotool windowactivate --sync "$box" key Return 2>/dev/null || true
      closed=$((closed + 1))
      return 1
    fi
    answers_ping && resting "$ticks" "$seconds" && [ -z "$(box_windows)" ]
  }
  await "rest of the program with every error box closed" none_left
}
# expect_memo <what>: the result box's whole text, copied out of it as a user would, is the 2000-digit result.
expect_memo() {
  xdotool mousemove --window "$win" 450 300 click 1
  clear_clipboard
  xdotool key ctrl+a ctrl+c
  await "2000-digit result in the result box $1" clipboard_is "$expected"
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
box=$(await_box "after 6000 queued clicks")
import -window root "$out/stack-overflow-box.png"
close_boxes
check_keyboard 2000 "after the queued clicks"
expect_memo "after the queued clicks"
echo "ok: 6000 queued clicks: $closed error box(es), every run finished, the keyboard reaches the controls, $(($(cpu_ticks) - start_ticks)) CPU ticks"

# 1b. Clicks on the window while the refusal's box is open, and the box closed by Enter wherever the focus
#     went, as a user would: afterwards the keyboard reaches the controls.
xdotool mousemove --window "$win" $button_x $button_y
kill -STOP "$app"
xdotool click --repeat 6000 --delay 0 1
kill -CONT "$app"
await_box "after the second 6000 queued clicks" >/dev/null
xdotool click --repeat 1000 --delay 0 1
xdotool key Return
close_boxes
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
# xev watches once it logs a window made for the purpose: xclip's.
watching() {
  xclip -o -selection secondary >/dev/null 2>&1 || true
  grep -q '^CreateNotify' "$out/windows-made.log"
}
await "event watch on the root window (xev)" watching
kill -CONT "$app"
xdotool key --repeat 60 --delay 33 Return
close_boxes
kill "$watcher"
# The windows the program made: the X server gives each client its own range of ids, the main window's.
seen=0
for id in $(awk '/^CreateNotify/ { getline; sub(",", "", $4); print $4 }' "$out/windows-made.log"); do
  if [ $((id & ~0x1fffff)) = $((win & ~0x1fffff)) ]; then seen=$((seen + 1)); fi
done
[ "$seen" -ge 1 ] || fail "Enter held on the button brought no error box"
check_keyboard 2000 "after the held Enter key"
expect_memo "after the held Enter key"
echo "ok: Enter held on the button: $seen windows made by the program (error boxes), every run finished"

# 3. 50 MB pasted into the edit box.
# -quiet keeps xclip in the foreground, and it ends after one paste.
head -c 50000000 /dev/zero | tr '\0' '7' | xclip -quiet -selection clipboard -loops 1 2>"$out/xclip.log" &
paster=$!
pids+=($paster)
# xclip owns the clipboard once the owner offers its two targets only (the program offers many); a request
# for the targets does not count as the one paste.
xclip_owns() { [ "$(xclip -o -selection clipboard -t TARGETS 2>/dev/null | tr '\n' ' ')" = "TARGETS UTF8_STRING " ]; }
await "clipboard owned by xclip with the 50 MB" xclip_owns
xdotool mousemove --window "$win" 140 32 click 1
xdotool key ctrl+a ctrl+v
paste_taken() { ! kill -0 "$paster" 2>/dev/null; }
await "paste of the 50 MB taken by the program (xclip still serving it)" paste_taken
# 3 s are 300 ticks of one core; a caret that reshapes 50 MB would take all of them, and one that blinks
# takes a few.
await "rest of the idle program with 50 MB pasted: at most 30 of 300 CPU ticks in 3 s" resting 30 3
idle=$spent
xdotool mousemove --window "$win" $button_x $button_y
clicked=$(date +%s%N)
xdotool click 1
box=$(await_box "for the pasted count")
shown_ms=$((($(date +%s%N) - clicked) / 1000000))
import -window root "$out/pasted-count-box.png"
geometry=$(xwininfo -id "$box" | awk '/^  Width:/ {w = $2} /^  Height:/ {h = $2} END {print w "x" h}')
close_boxes 30 3
echo "ok: 50 MB pasted: $idle CPU ticks in 3 s idle, error box ${geometry} after ${shown_ms} ms"

close_by_alt_f4
rc=0
wait "$app" || rc=$?
[ "$rc" = 0 ] || fail "exit code $rc, expected 0; log: $(cat "$out/vellomar-main.log")"
echo "ok: closed with exit code 0"

# 4. A stack of 512 KB: the click's reserve shrinks with it, so a run still starts, and nesting is refused
#    as before, after far fewer levels. As many clicks as in 1.: the runs nest only while the next click has
#    reached Qt's queue, and on a loaded machine Qt's reading thread can fall behind a few hundred short runs
#    (one of 64 runs with 600 clicks under load brought no box).
start_program small-stack 512
xdotool windowactivate --sync "$win"
xdotool type --delay 10 "2000"
xdotool mousemove --window "$win" $button_x $button_y click 1
wait_idle
[ -z "$(boxes)" ] || fail "with a 512 KB stack the first click brought an error box"
expect_memo "with a 512 KB stack, after the first click"
xdotool mousemove --window "$win" $button_x $button_y
kill -STOP "$app"
xdotool click --repeat 6000 --delay 0 1
kill -CONT "$app"
await_box "with a 512 KB stack after 6000 queued clicks" >/dev/null
close_boxes
check_keyboard 2000 "with a 512 KB stack, after the queued clicks"
expect_memo "with a 512 KB stack, after the queued clicks"
echo "ok: 512 KB stack: the first click computes; 6000 queued clicks: $closed error box(es), every run finished"
