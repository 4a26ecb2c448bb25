#!/usr/bin/env bash
# The real program with Debian's Orca on a virtual X server with openbox, a session bus and an AT-SPI bus of
# their own, speech-dispatcher speaking through espeak-ng to ALSA's null device. What Orca says is read from
# its debug log (orca/orca_lb.py writes it line by line): the count in the edit box spoken whole, then, with
# the focus kept on the button through a 400,000-digit run, the progress as percentages (Orca's own rule: a
# changed value at most every 10 s, and the end), a key pressed during the run echoed before the run ends,
# and the time text when it ends. Skipped where Orca or speech-dispatcher's espeak-ng module is missing.
#   OrcaTest.sh <vellomar executable> <directory for logs>
set -euo pipefail
exe=$1
out=$(mkdir -p "$2" && cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

for need in /usr/bin/orca /usr/bin/speech-dispatcher /usr/lib/speech-dispatcher-modules/sd_espeak-ng \
  /usr/libexec/at-spi-bus-launcher; do
  [ -e "$need" ] || {
    echo "SKIP: $need is not installed (scripts/install-deps --test)"
    exit 77
  }
done
. "$here/OwnSessionBus.sh"

# Orca runs once per user: it gives up where another process named orca of the same user runs, whatever its
# display or bus. Runs of this test side by side (two build trees) take turns by a lock; a screen reader of
# the user's own makes it skip.
exec 9>"/tmp/vellomar-orca-test-$(id -u).lock"
flock -w 240 9 || {
  echo "SKIP: another run of this test held its lock for 240 s"
  exit 77
}
if other=$(pgrep -u "$(id -u)" -x orca); then
  echo "SKIP: Orca runs once per user, and this user's Orca is running (pid $(echo $other))"
  exit 77
fi

. "$here/XDisplay.sh"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
# Orca's settings, speech-dispatcher's configuration and sockets: all private to this run.
rm -rf "$out/home"
mkdir -p "$out/home/config/speech-dispatcher" "$out/home/runtime"
chmod 700 "$out/home/runtime"
cp "$here/orca/speechd.conf" "$out/home/config/speech-dispatcher/"
export HOME="$out/home" XDG_CONFIG_HOME="$out/home/config" XDG_RUNTIME_DIR="$out/home/runtime"
log="$out/orca.log"
rm -f "$log"

start_xvfb "$out/xvfb.log" 1280x1024
start_openbox "$out/openbox.log"
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$out/at-spi.log" 2>&1 &
pids+=($!)
/usr/bin/python3 "$here/orca/orca_lb.py" "$log" >"$out/orca.out" 2>&1 &
pids+=($!)

# said <pattern> <seconds>: waits until Orca has said something matching the extended regular expression.
said() {
  for _ in $(seq $(($2 * 10))); do
    grep -qE "SPEECH OUTPUT: '$1" "$log" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
said "Screen reader on" 60 || fail "Orca did not start: $(tail -5 "$out/orca.out")"

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$exe" >"$out/vellomar.log" 2>&1 &
pids+=($!)
timeout 20 xdotool search --sync --onlyvisible --name '^Vellomar$' >/dev/null || fail "no window titled Vellomar"
said "10000 selected" 30 || fail "Orca did not read the count whole: $(grep 'SPEECH OUTPUT' "$log" | tail -3)"

xdotool type --delay 50 400000
xdotool key Tab
said "Ergebnis" 20 || fail "Orca did not follow the focus to the result box"
xdotool key Tab
said "Berechnung push button" 20 || fail "Orca did not follow the focus to the button"
xdotool key space
said "space" 20 || fail "Orca did not echo the space that started the run"
said "[0-9]+ percent" 60 || fail "Orca spoke no progress"
# Pressed during the run: the button ignores the key, Orca echoes it.
xdotool key q
# The run and the display of its 400,000 digits: over five minutes under AddressSanitizer on two busy cores.
said "notification Zeit: " 600 || fail "Orca did not speak the time text"
sleep 1

grep "SPEECH OUTPUT" "$log" >"$out/speech.txt"
/usr/bin/python3 - "$out/speech.txt" <<'PY' || fail "see $out/speech.txt"
import re, sys
lines = open(sys.argv[1]).read().splitlines()
def time_of_day(line):
    h, m, s = line.split(" ")[0].split(":")
    return int(h) * 3600 + int(m) * 60 + float(s)
# The log gives the time of day alone; a run across midnight goes on counting from the day before.
said = []
day = 0
for l in lines:
    t = time_of_day(l) + day
    if said and t < said[-1][0] - 43200:
        day += 86400
        t += 86400
    said.append((t, re.search(r"SPEECH OUTPUT: '(.*?)'", l).group(1)))
start = next(t for t, s in said if s.strip() == "space")
end = next(t for t, s in said if s.startswith("notification Zeit: "))
progress = [(t, s) for t, s in said if start <= t <= end and re.fullmatch(r"\d+ percent\.", s)]
echo = [t for t, s in said if s.strip() == "q" and t > start]
text = next(s for t, s in said if s.startswith("notification Zeit: "))
print("progress:", ", ".join(f"{s} at +{t - start:.1f} s" for t, s in progress))
print("time text:", text, f"at +{end - start:.1f} s; key echo at", [f"+{t - start:.1f} s" for t in echo])
problems = []
if not progress or progress[-1][1] != "100 percent." or len(progress) < 2:
    problems.append("the progress was not spoken as it went and at its end")
gaps = [b[0] - a[0] for a, b in zip(progress, progress[1:])]
if gaps and max(gaps) > 15:
    problems.append(f"{max(gaps):.1f} s between two progress reports, Orca's rule is 10 s")
if not re.fullmatch(r"notification Zeit: [0-9.,]+ s / [0-9.,]+ s\.", text):
    problems.append(f"the time text reads {text!r}")
if not echo or echo[0] > end:
    problems.append("the key pressed during the run was not echoed before its end")
for p in problems:
    print("FAIL:", p, file=sys.stderr)
sys.exit(1 if problems else 0)
PY
echo "ok: Orca read the count whole, the progress, the key echo and the time text ($out/speech.txt)"
