#!/usr/bin/env bash
# vellomar-cli in a real terminal: tmux panes of 40, 80 and 200 columns. While a run goes on the cursor is
# hidden and the one bar line fits the width; after the run, and after Ctrl+C in the middle of one, the
# screen holds no bar remains and no line longer than the width, and the cursor is visible again, also after
# a kill -STOP and -CONT under a shell with job control, and after SIGUSR1. Where no
# bar belongs (streamed digits read by a pager-like reader on the same terminal, a job in the background,
# TERM=dumb), none is ever seen and the cursor stays visible throughout.
# Usage: terminal-screen-test.sh path/to/vellomar-cli [bars|no-bars]   (both when not given)
set -euo pipefail
cli=$1
part=${2:-all}
. "$(dirname "$0")/../support/RequireTools.sh"
require_tools tmux

socket="vellomar-screen-$$"
tm() { tmux -L "$socket" -f /dev/null "$@"; }
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

statusDir=$(mktemp -d)
trap 'tm kill-server 2>/dev/null || true; rm -rf "$statusDir"' EXIT
# A server that stays up while the panes come and go.
tm new-session -d -s keep

# Starts the count in a new pane of the given width. The pane's shell starts the program once the pane
# exists, keeps a trap of its own on SIGINT (so that the program gets SIGINT at its default, as from an
# interactive shell, and the shell lives on), writes the exit status and then stays, so that the screen and
# the cursor can be read as the program left them.
start() {
  local pane=$1 columns=$2 count=$3
  start_command "$pane" "$columns" "'$cli' $count >/dev/null"
}

# The same for a shell command line of the test's own.
start_command() {
  local pane=$1 columns=$2 command=$3
  tm new-session -d -s "$pane" -x "$columns" -y 12 \
    "tmux -L $socket wait-for go-$pane; trap : INT; $command; echo \$? >'$statusDir/$pane'; exec sleep 600"
  [ "$(tm display -p -t "$pane" '#{pane_width}')" = "$columns" ] || fail "pane $pane is not $columns wide"
  tm wait-for -S "go-$pane"
}

# Waits up to 60 s until the pane's screen shows text matching the pattern.
wait_for_text() {
  for _ in $(seq 600); do
    if tm capture-pane -p -t "$1" | grep -q -- "$2"; then return 0; fi
    sleep 0.1
  done
  return 1
}

# Waits up to 60 s for the program's exit status and prints it.
exit_status() {
  for _ in $(seq 600); do
    if [ -s "$statusDir/$1" ]; then cat "$statusDir/$1"; return 0; fi
    sleep 0.1
  done
  echo "none"
}

# The screen as lines, wrapped lines joined back (so that a wrap shows as a line longer than the pane),
# trailing blanks left out.
screen() { tm capture-pane -p -J -t "$1" | sed 's/[[:space:]]*$//'; }

check_screen() {
  local pane=$1 columns=$2 what=$3
  local longest
  longest=$(screen "$pane" | awk '{ if (length($0) > n) n = length($0) } END { print n + 0 }')
  [ "$longest" -le "$columns" ] || fail "$what: a line of $longest characters in $columns columns"
  if screen "$pane" | grep -q -e 'digits' -e '\[[#.]' -e '%'; then
    fail "$what: bar remains on screen:"$'\n'"$(screen "$pane")"
  fi
  [ "$(tm display -p -t "$pane" '#{cursor_flag}')" = 1 ] || fail "$what: cursor still hidden"
}

# Samples the pane every 0.1 s until its command has ended (at most 5 minutes, for a sanitizer's build): no
# bar on the screen, the cursor visible.
never_a_bar() {
  local pane=$1 what=$2 seen=0
  for _ in $(seq 3000); do
    if screen "$pane" | grep -q -e 'digits' -e '\[[#.]' -e '%'; then
      fail "$what: a bar on the screen:"$'\n'"$(screen "$pane")"
      return
    fi
    if [ "$(tm display -p -t "$pane" '#{cursor_flag}')" != 1 ]; then
      fail "$what: cursor hidden"
      return
    fi
    if [ -s "$statusDir/$pane" ]; then
      seen=1
      break
    fi
    sleep 0.1
  done
  [ "$seen" = 1 ] || fail "$what: did not end"
}

for columns in 40 80 200; do
  [ "$part" != no-bars ] || break
  # A run of a million digits, seen in the middle and then stopped with Ctrl+C.
  pane="interrupt$columns"
  start "$pane" "$columns" 1000000
  if wait_for_text "$pane" ' left'; then
    # Mid-run: one progress line with the time left that leaves the last column free (the bar fills it up
    # where it has room), the cursor hidden.
    bar=$(screen "$pane" | grep -e ' left' | head -n 1)
    [ "${#bar}" -le $((columns - 1)) ] || fail "$columns columns: line of ${#bar} characters: $bar"
    if [ "$columns" -ge 80 ]; then
      [ "${#bar}" -eq $((columns - 1)) ] || fail "$columns columns: bar of ${#bar} characters: $bar"
    fi
    [ "$(tm display -p -t "$pane" '#{cursor_flag}')" = 0 ] || fail "$columns columns: cursor shown while drawing"
  else
    fail "$columns columns: no bar seen"
  fi
  tm send-keys -t "$pane" C-c
  status=$(exit_status "$pane")
  [ "$status" = 130 ] || fail "$columns columns: exit status $status after Ctrl+C, not 128 + SIGINT"
  check_screen "$pane" "$columns" "$columns columns, after Ctrl+C"

  # A run to its end.
  pane="run$columns"
  start "$pane" "$columns" 20000
  status=$(exit_status "$pane")
  [ "$status" = 0 ] || fail "$columns columns: exit status $status"
  screen "$pane" | grep -q '^Zeit: ' || fail "$columns columns: no time text:"$'\n'"$(screen "$pane")"
  check_screen "$pane" "$columns" "$columns columns, after the run"
done

# Stopped by a signal no handler sees (kill -STOP) under a shell with job control, which takes the terminal
# back; then kill -CONT, so that the run ends in the background: the cursor must be visible after it. And
# ended by SIGUSR1, whose default action ends the process.
for signal in STOP USR1; do
  [ "$part" != no-bars ] || break
  pane="signal$signal"
  pidFile="$statusDir/pid-$pane"
  start_command "$pane" 80 "bash -c \"set -m; '$cli' 1000000 >/dev/null & echo \\\$! >'$pidFile'; fg >/dev/null;
    while kill -0 \\\$(cat '$pidFile') 2>/dev/null; do sleep 0.1; done\""
  if ! wait_for_text "$pane" ' left'; then
    fail "SIG$signal: no bar seen"
    continue
  fi
  pid=$(cat "$pidFile")
  kill -"$signal" "$pid"
  if [ "$signal" = STOP ]; then
    # Until the shell has the terminal again: its foreground group is no longer the job's.
    for _ in $(seq 600); do
      [ "$(ps -o tpgid= -p "$pid" | tr -d ' ')" = "$pid" ] || break
      sleep 0.1
    done
    kill -CONT "$pid"
  fi
  for _ in $(seq 3000); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  exit_status "$pane" >/dev/null
  [ "$(tm display -p -t "$pane" '#{cursor_flag}')" = 1 ] || fail "after SIG$signal: cursor still hidden"
done

if [ "$part" = bars ]; then
  [ "$failures" -eq 0 ] || exit 1
  echo "terminal screens clean at 40, 80 and 200 columns"
  exit 0
fi

# A pager-like reader on the same terminal: it writes the first digits there while the run goes on.
pane=pager
start_command "$pane" 80 "'$cli' --stream 300000 | { head -c 12; printf '\\nreader\\n'; cat >/dev/null; }"
never_a_bar "$pane" "streamed into a reader"
screen "$pane" | grep -q '^2,7182818284$' || fail "the reader's line was overwritten:"$'\n'"$(screen "$pane")"
screen "$pane" | grep -q '^Zeit: ' || fail "no time text after the reader:"$'\n'"$(screen "$pane")"

# A job in the background (job control on, as in an interactive shell): the terminal belongs to the shell.
pane=background
start_command "$pane" 80 "bash -c \"set -m; '$cli' 300000 >/dev/null & wait \\\$!\""
never_a_bar "$pane" "a background job"
[ "$(cat "$statusDir/$pane")" = 0 ] || fail "background job: exit status $(cat "$statusDir/$pane")"

pane=dumb
start_command "$pane" 80 "TERM=dumb '$cli' 300000 >/dev/null"
never_a_bar "$pane" "TERM=dumb"

if [ "$failures" -ne 0 ]; then
  exit 1
fi
if [ "$part" = all ]; then
  echo "terminal screens clean at 40, 80 and 200 columns, and no bar where none belongs"
else
  echo "terminal screens clean: no bar where none belongs"
fi
