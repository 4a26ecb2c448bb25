# Sourced by the X end-to-end tests: a virtual X server of its own and openbox on it. The caller defines out,
# the folder for its logs and screenshots. Every process started here or by the caller goes into the array
# pids, and all of them end with the script. Without the X tools the test is skipped (exit code 77).
. "$(dirname "${BASH_SOURCE[0]}")/../support/RequireTools.sh"
require_tools Xvfb openbox xdotool xprop xwininfo xev import convert

# fail <message>: ends the test, with a screenshot of the screen as it was ($out/failure.png).
fail() {
  echo "FAIL: $*" >&2
  [ -n "${DISPLAY:-}" ] && import -window root "$out/failure.png" 2>/dev/null || true
  exit 1
}

# One cap for every wait of the test, generous for a loaded machine (wait_cap, in seconds, set before this
# file is sourced): each wait polls for the state it needs, as often as it likes, until then.
deadline=$((SECONDS + ${wait_cap:-60}))
# await <state> <command...>: runs the command until it succeeds; past the deadline the test fails, saying
# which state it waited for and what the command last saw, if it set detail.
await() {
  local state=$1
  shift
  detail=
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "no $state within the test's ${wait_cap:-60} s${detail:+ ($detail)}"
    sleep 0.1
  done
}

pids=()
# Ends every process started so far (a stopped one is continued first, so that it takes the signal). Each
# has 20 s to end after SIGTERM; one that has not is named on standard error and killed, so that a process
# stuck in its own shutdown cannot hold the test until its time-out.
stop_started_processes() {
  local p
  for p in "${pids[@]}"; do
    kill -CONT "$p" 2>/dev/null || true
    kill "$p" 2>/dev/null || true
  done
  for p in "${pids[@]}"; do
    for _ in $(seq 200); do
      kill -0 "$p" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$p" 2>/dev/null; then
      echo "note: $(ps -o args= -p "$p" 2>/dev/null) (pid $p) had not ended 20 s after SIGTERM: killed" >&2
      kill -KILL "$p" 2>/dev/null || true
    fi
    wait "$p" 2>/dev/null || true
  done
  pids=()
}
trap stop_started_processes EXIT

# start_xvfb <log file> <width>x<height>: a new Xvfb on a display number it picks itself (-displayfd), so that
# tests running side by side never meet; exports DISPLAY and sets screen_w and screen_h.
start_xvfb() {
  local log=$1 size=$2 fifo number
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  # -noreset: the server otherwise resets when its last client leaves, and a client that connects meanwhile
  # (the window manager, while xprop polls for it) is refused.
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$fifo" >"$log" 2>&1 &
  pids+=($!)
  read -r -t "$((deadline - SECONDS))" number <"$fifo" || fail "Xvfb did not report a display"
  rm -f "$fifo"
  export DISPLAY=":$number"
  screen_w=${size%x*}
  screen_h=${size#*x}
}

# start_openbox <log file>: openbox on $DISPLAY, waited for until it has announced itself on the root window.
# The first key that xdotool sends on a new server makes its XTEST keyboard the one in use, a keyboard
# change after which openbox takes its key bindings down and grabs them again; an Alt+F4 that was the first
# key on its display once reached the window itself (its F4 came to the program, no close followed), rarely
# and only under load. So a key of no meaning goes first, while openbox has no window yet.
start_openbox() {
  openbox >"$1" 2>&1 &
  pids+=($!)
  await_window_manager $! openbox "$1"
  xdotool key Shift_L
}

# await_window_manager <pid> <name> <log file>: waits, while the process lives, until a window manager has
# announced itself on the root window.
await_window_manager() {
  wm_announced() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    kill -0 "$1" 2>/dev/null || fail "$2 ended on ${screen_w}x${screen_h}: $(cat "$3")"
    return 1
  }
  await "$2 announcing itself on ${screen_w}x${screen_h}" wm_announced "$@"
}

# await_window <name>: prints the id of the visible window titled Vellomar once one is mapped.
await_window() {
  local found
  vellomar_mapped() { found=$(xdotool search --onlyvisible --name '^Vellomar$' 2>/dev/null | head -n 1) && [ -n "$found" ]; }
  await "visible window titled Vellomar ($1)" vellomar_mapped
  echo "$found"
}

# The program under test is $app, its main window $win.
alive() { kill -0 "$app" 2>/dev/null || fail "the program ended (logs: $(cat "$out"/*vellomar*.log 2>/dev/null))"; }

# The error boxes: visible windows titled Vellomar other than the main window.
boxes() { xdotool search --onlyvisible --name '^Vellomar$' 2>/dev/null | grep -vx "$win" || true; }

# await_box <what>: prints the first error box once one is open, however slowly a loaded machine lets the
# program get there.
await_box() {
  local box
  box_open() {
    alive
    box=$(boxes | head -n 1)
    [ -n "$box" ]
  }
  await "error box $1" box_open
  echo "$box"
}

# close_by_alt_f4: Alt+F4 once the main window has the keyboard focus (an activation that openbox has
# announced can still be on its way to the X server), then waits until the program has ended.
close_by_alt_f4() {
  xdotool windowactivate --sync "$win"
  focused() { [ "$(($(xdotool getwindowfocus 2>/dev/null || echo 0)))" = "$((win))" ]; }
  await "keyboard focus on the main window for Alt+F4" focused
  xdotool key --clearmodifiers alt+F4
  ended() { ! kill -0 "$app" 2>/dev/null; }
  await "end of the program after Alt+F4" ended
}
