# Sourced by the X end-to-end tests: a virtual X server of its own and openbox on it. The caller defines out,
# the folder for its logs and screenshots. Every process started here or by the caller goes into the array
# pids, and all of them end with the script.

# fail <message>: ends the test, with a screenshot of the screen as it was ($out/failure.png).
fail() {
  echo "FAIL: $*" >&2
  [ -n "${DISPLAY:-}" ] && import -window root "$out/failure.png" 2>/dev/null || true
  exit 1
}

pids=()
# Ends every process started so far (a stopped one is continued first, so that it takes the signal).
stop_started_processes() {
  for p in "${pids[@]}"; do
    kill -CONT "$p" 2>/dev/null || true
    kill "$p" 2>/dev/null || true
  done
  wait 2>/dev/null || true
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
  read -r -t 20 number <"$fifo" || fail "Xvfb did not report a display"
  rm -f "$fifo"
  export DISPLAY=":$number"
  screen_w=${size%x*}
  screen_h=${size#*x}
}

# start_openbox <log file>: openbox on $DISPLAY, waited for until it has announced itself on the root window.
start_openbox() {
  openbox >"$1" 2>&1 &
  pids+=($!)
  await_window_manager $! openbox "$1"
}

# await_window_manager <pid> <name> <log file>: waits, while the process lives and for up to a minute on a
# loaded machine, until a window manager has announced itself on the root window.
await_window_manager() {
  for _ in $(seq 600); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    kill -0 "$1" 2>/dev/null || fail "$2 ended on ${screen_w}x${screen_h}: $(cat "$3")"
    sleep 0.1
  done
  fail "$2 did not come up on ${screen_w}x${screen_h}"
}
