#!/usr/bin/env bash
# The real program on a virtual X server with openbox, started as a user of its own under the limits that
# refuse threads and memory: `prlimit --nproc` 1 to 4 and `ulimit -v` from 50 to 200 MB. Each start must end
# in a window that SIGTERM ends within a second, or in exit code 1 with a "vellomar: cannot ..." message
# (or Qt's own "The X11 connection broke"); never a hang or a crash. Below about 80 MB the dynamic loader itself cannot map the libraries and ends the
# program before it runs, with its own message and code 127; that is accepted too. Prints each outcome.
#   StartupLimitsTest.sh <vellomar executable> <directory for logs>
set -euo pipefail
exe=$1
out=$2
mkdir -p "$out"
chmod 1777 "$out"

# RLIMIT_NPROC counts every process of the user, and root is not held to it: the program runs as a user id
# that owns no process at all.
if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null; then
  echo "SKIP: needs root and setpriv to start the program as a user of its own"
  exit 77
fi
user=$((200000 + $$ % 100000))
while pgrep -u "$user" >/dev/null; do user=$((user + 1)); done

. "$(dirname "$0")/XDisplay.sh"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
start_xvfb "$out/xvfb.log" 1280x1024
start_openbox "$out/openbox.log"
home=$(mktemp -d "$out/home.XXXXXX")
chown "$user:$user" "$home"

# start <name> <command ...>: the program as that user, with its own home and runtime folder.
start() {
  local name=$1
  shift
  setpriv --reuid="$user" --regid="$user" --clear-groups \
    env HOME="$home" XDG_RUNTIME_DIR="$home" "$@" >"$out/$name.log" 2>&1 &
  app=$!
  pids+=($app)
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# outcome <name>: waits up to 20 s (a loaded machine) for a window or an end, and checks which it was.
outcome() {
  local name=$1 started rc win
  started=$(now_ms)
  win=""
  while kill -0 "$app" 2>/dev/null && [ $(($(now_ms) - started)) -lt 20000 ]; do
    win=$(xdotool search --onlyvisible --name '^Vellomar$' 2>/dev/null | head -n 1) && [ -n "$win" ] && break
    sleep 0.1
  done
  local sent
  sent=$(now_ms)
  # A window whose program has already ended by itself when the signal comes (a thread refused after the
  # window was up) is judged by its status below.
  if [ -n "$win" ] && kill -TERM "$app" 2>/dev/null; then
    while kill -0 "$app" 2>/dev/null && [ $(($(now_ms) - sent)) -lt 1000 ]; do sleep 0.01; done
    kill -0 "$app" 2>/dev/null && fail "$name: a window, but SIGTERM did not end it within a second"
    wait "$app" || true
    echo "ok: $name: a window after $((sent - started)) ms; SIGTERM ended it after $(($(now_ms) - sent)) ms"
    return
  fi
  if kill -0 "$app" 2>/dev/null; then
    # Where it waits, for the report.
    command -v gdb >/dev/null && gdb -p "$app" -batch -ex "thread apply all bt 20" >"$out/$name.stacks" 2>&1
    fail "$name: neither a window nor an end after 20 s (stacks in $out/$name.stacks): $(cat "$out/$name.log")"
  fi
  rc=0
  wait "$app" || rc=$?
  local took=$(($(now_ms) - started)) message
  # Qt's X connection ends the program by itself, with exit code 1 and its own message, when the X library
  # cannot allocate.
  if [ "$rc" = 1 ] && message=$(grep -m 1 -e '^vellomar: cannot ' -e '^The X11 connection broke' "$out/$name.log"); then
    echo "ok: $name: exit code 1 after $took ms: $message"
  elif [ "$rc" = 127 ] && message=$(grep -m 1 'error while loading shared libraries' "$out/$name.log"); then
    echo "ok: $name: the dynamic loader refused it (exit code 127): ${message##*: error}"
  else
    fail "$name: ended with status $rc after $took ms without saying why: $(cat "$out/$name.log")"
  fi
}

for n in 1 2 3 4; do
  start "nproc-$n" prlimit --nproc="$n" "$exe"
  outcome "nproc-$n"
done
for mb in 50 75 100 110 120 130 150 175 200; do
  if [ -n "${VELLOMAR_SANITIZED:-}" ]; then
    echo "skipped: vmem-$mb (a sanitized build reserves terabytes of address space for its shadow memory)"
    continue
  fi
  start "vmem-$mb" bash -c 'ulimit -v "$1" && exec "$2"' limits $((mb * 1000)) "$exe"
  outcome "vmem-$mb"
done
