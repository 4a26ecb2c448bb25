#!/usr/bin/env bash
# The real program on a virtual X server with openbox, its result box given 1,000,000 and then 10,000,000
# characters by a paste from another program (xclip), as a user would:
#   - a key typed into the large text changes it there, and select-all + copy gives the whole text to
#     another program (xclip), over the X11 clipboard and the primary selection;
#   - the program's memory stays below 250 MB with 10,000,000 characters, and comes back when a run
#     replaces the text.
# Every wait is for a state read from outside (the clipboard's content, the memory), never for a time. The
# time from each key to the program's answer is printed, not checked (the benchmarks measure speed).
#   LargeResultTest.sh <vellomar executable> <directory for logs>
set -euo pipefail
exe=$1
out=$2
mkdir -p "$out"
data_dir=$(cd "$(dirname "$0")/../data" && pwd)

. "$(dirname "$0")/../support/RequireTools.sh"
require_tools Xvfb openbox xdotool xclip

. "$(dirname "$0")/XDisplay.sh"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
start_xvfb "$out/xvfb.log" 1280x1024
start_openbox "$out/openbox.log"

"$exe" >"$out/vellomar.log" 2>&1 &
app=$!
pids+=($app)
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Vellomar$' | head -n 1) || fail "no window titled Vellomar"
xdotool windowactivate --sync "$win"

alive() { kill -0 "$app" 2>/dev/null || fail "the program ended (log: $(cat "$out/vellomar.log"))"; }
rss_mb() { awk '/^VmRSS:/ {print int($2 / 1024)}' "/proc/$app/status"; }
now_ms() { date +%s%3N; }
# A read of a selection that gives up after 30 s: a read whose owner never answers (a request lost on a
# loaded machine) would otherwise hold the test until ctest's own timeout; the waits below read again.
xclip_out() { timeout 30 xclip -o "$@"; }

# offer <selection> <file>: xclip owns the selection with the file's content until another client takes it.
offer() {
  xclip -selection "$1" -i "$2" -quiet >/dev/null 2>&1 &
  pids+=($!)
  # Owned once xclip gives it back to itself.
  for _ in $(seq 200); do
    [ "$(xclip_out -selection "$1" 2>/dev/null | head -c 16)" = "$(head -c 16 "$2")" ] && return 0
    sleep 0.05
  done
  fail "xclip did not take the $1 selection"
}
# await_selection <selection> <file> <what>: waits until the selection holds exactly the file's content.
await_selection() {
  local started got
  started=$(now_ms)
  for _ in $(seq 1200); do
    alive
    if xclip_out -selection "$1" 2>/dev/null >"$out/got.txt" && cmp -s "$out/got.txt" "$2"; then
      return 0
    fi
    sleep 0.1
  done
  got=$(wc -c <"$out/got.txt")
  fail "$3: the $1 selection holds $got bytes, not the $(wc -c <"$2") expected"
}

# The texts: the result's "2," and the reference digits, repeated to the length.
make_text() {
  {
    printf '2,'
    for _ in $(seq $(($1 / 100000 + 1))); do tail -c +3 "$data_dir/e-digits-100000.txt" | tr -d '\n'; done
  } | head -c "$1" >"$2" || true
}
memo_x=450
memo_y=300

# ms <command...>: runs the command, prints how long it took in milliseconds.
ms() {
  local started
  started=$(now_ms)
  "$@" >/dev/null
  echo $(($(now_ms) - started))
}
# A key, then a read of the clipboard that the program owns: X delivers both in order to the program's one
# thread, so the read is answered once the key has been handled.
key_and_probe() {
  xdotool key "$@"
  xclip_out -selection clipboard
}
read_selection() { xclip_out -selection "$1" | wc -c; }

check_size() {
  local size=$1 text="$out/text-$1.txt" typed="$out/typed-$1.txt" probe key select copy
  make_text "$size" "$text"
  printf '777777' | cat - "$text" >"$typed"
  printf '7' >"$out/seven.txt"

  # Pasted into the emptied box, and copied back out: the program owns the clipboard with the whole text
  # once it has taken the paste.
  offer clipboard "$text"
  xdotool mousemove --window "$win" $memo_x $memo_y click 1
  xdotool key ctrl+a Delete ctrl+v ctrl+a ctrl+c
  await_selection clipboard "$text" "$size characters pasted, selected and copied"
  await_selection primary "$text" "$size characters selected"
  echo "ok: $size characters pasted; select-all + copy gives them whole, the primary selection too"
  # A one-character copy serves as the probe that times each key.
  printf '2' >"$out/two.txt"
  xdotool key ctrl+Home shift+Right ctrl+c
  await_selection clipboard "$out/two.txt" "the first character copied from $size"
  select=$(ms key_and_probe ctrl+a)
  copy=$(ms eval 'xdotool key ctrl+c; read_selection clipboard')

  # Typed at the start: the text changes there and nowhere else.
  xdotool key ctrl+Home 7 7 7 shift+Left ctrl+c Right
  await_selection clipboard "$out/seven.txt" "a character copied from $size"
  probe=$(ms xclip_out -selection clipboard)
  key=0
  for _ in 1 2 3; do
    local one
    one=$(ms key_and_probe 7)
    [ "$one" -gt "$key" ] && key=$one
  done
  xdotool key ctrl+a ctrl+c
  await_selection clipboard "$typed" "777777 typed at the start of $size characters"
  echo "ok: 777777 typed at the start of $size characters, the copy holds them first"
  echo "figures ($size characters): slowest of 3 keys $key ms, select-all $select ms (both with a $probe ms clipboard read), copy and reading it whole $copy ms; $(rss_mb) MB"
}

baseline=$(rss_mb)
echo "rss: $baseline MB at start"
check_size 1000000
check_size 10000000
holding=$(rss_mb)
# A sanitized build keeps freed memory in quarantine and its own shadow beside it: the bound holds for the
# program as it ships.
[ -n "${VELLOMAR_SANITIZED:-}" ] || [ "$holding" -lt 250 ] ||
  fail "$holding MB with 10,000,000 characters in the result box (at most 250)"
echo "ok: $holding MB with 10,000,000 characters in the result box"

# Another program takes both selections, so the program holds no copy of the text; then a run of 10 digits
# replaces it, and the memory comes back to near what the program took at the start.
offer clipboard "$data_dir/e-digits-100000.txt"
offer primary "$data_dir/e-digits-100000.txt"
xdotool mousemove --window "$win" 120 32 click --repeat 2 1
xdotool key ctrl+a
xdotool type --delay 10 "10"
xdotool mousemove --window "$win" 296 32 click 1
limit=$((baseline + 40))
for _ in $(seq 300); do
  alive
  [ "$(rss_mb)" -le "$limit" ] || [ -n "${VELLOMAR_SANITIZED:-}" ] && break
  sleep 0.1
done
after=$(rss_mb)
[ -n "${VELLOMAR_SANITIZED:-}" ] || [ "$after" -le "$limit" ] ||
  fail "after a run replaced the text the program still takes $after MB (at start $baseline MB)"
echo "ok: a run replaced the text, memory back to $after MB (at start $baseline MB, with the text $holding MB)"

xdotool mousemove --window "$win" $memo_x $memo_y click 1
xdotool key ctrl+a ctrl+c
printf '2,7182818284' >"$out/run.txt"
await_selection clipboard "$out/run.txt" "after the run"
echo "ok: the result box holds the run's result"

xdotool windowactivate --sync "$win" key --clearmodifiers alt+F4
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "the program did not end after Alt+F4"
status=0
wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "ok: closed with exit code 0"
