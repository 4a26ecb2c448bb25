#!/usr/bin/env bash
# The examples of vellomar-cli's manual page, pasted into a shell as the page prints them: each ends with
# status 0, and those that end in jq print a number. The pager example needs a terminal: with "pager" as
# the third argument, it runs in a tmux pane, and q must end the whole pipeline long before the digits are
# all computed (the program is given --threads=1 there, so that the run takes a minute or more).
# Usage: man-page-examples-test.sh path/to/vellomar-cli.1 path/to/vellomar-cli [plain|pager]
set -euo pipefail
page=$1
cli=$2
part=${3:-plain}
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
for tool in jq fold less tmux; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps --test" >&2; exit 77; }
done

work=$(mktemp -d)
socket="vellomar-pager-$$"
tm() { tmux -L "$socket" -f /dev/null "$@"; }
trap 'tm kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/run"
# The examples as man shows them: the bold lines of EXAMPLES, groff's escaped minus signs undone.
examples=$(sed -n '/^\.SH EXAMPLES/,/^\.SH /p' "$page" | sed -n 's/^\.B //p' | sed 's/\\-/-/g')
[ -n "$examples" ] || fail "no examples in $page"

if [ "$part" = plain ]; then
  ln -s "$cli" "$work/bin/vellomar-cli"
  while IFS= read -r example; do
    case $example in *"| less"*) continue ;; esac
    if ! (cd "$work/run" && PATH="$work/bin:$PATH" bash -o pipefail -c "$example" >"$work/out" 2>"$work/err"); then
      fail "'$example' failed: $(head -c 300 "$work/err")"
      continue
    fi
    case $example in
      *"| jq "* | *"; jq "*)
        grep -Eq '^[0-9.e+-]+$' "$work/out" || fail "'$example' printed no number: $(head -c 300 "$work/out")"
        ;;
    esac
  done <<<"$examples"
  echo "manual page examples: $(wc -l <<<"$examples") lines run as printed"
else
  example=$(grep -F '| less' <<<"$examples") || true
  [ -n "$example" ] || { fail "no pager example"; exit 1; }
  printf '#!/bin/sh\nexec "%s" --threads=1 "$@"\n' "$cli" >"$work/bin/vellomar-cli"
  chmod +x "$work/bin/vellomar-cli"
  tm new-session -d -s pager -x 80 -y 24 \
    "cd '$work/run'; PATH='$work/bin':\$PATH; $example; echo \$? >'$work/status'; exec sleep 600"
  shown=0
  for _ in $(seq 600); do
    if tm capture-pane -p -t pager | grep -q '^2,71828182845904523536'; then shown=1; break; fi
    sleep 0.1
  done
  [ "$shown" = 1 ] || fail "the pager shows no digits: $(tm capture-pane -p -t pager | head -5)"
  tm send-keys -t pager q
  # The whole pipeline must be gone within 20 s; the run alone takes a minute or more on one thread.
  for _ in $(seq 200); do
    [ -s "$work/status" ] && break
    sleep 0.1
  done
  if [ -s "$work/status" ]; then
    echo "pager example: q ends '$example' at once"
  else
    fail "q did not end '$example' within 20 s"
  fi
fi
[ "$failures" -eq 0 ]
