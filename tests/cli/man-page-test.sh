#!/usr/bin/env bash
# The manual page that help2man writes for vellomar-cli: its sections, the exit status in a section of its
# own (not also in the description), the examples and the reference to the window program; groff finds
# nothing to warn about.
# Usage: man-page-test.sh path/to/vellomar-cli.1 [path/to/vellomar-cli, whose JSON keys must be described]
set -euo pipefail
page=$1
cli=${2:-}
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

sections=$(grep '^\.SH ' "$page" | sed 's/^\.SH //; s/"//g' | tr '\n' '|')
[ "$sections" = "NAME|SYNOPSIS|DESCRIPTION|EXIT STATUS|JSON|ENVIRONMENT|EXAMPLES|COPYRIGHT|SEE ALSO|" ] ||
  fail "sections: $sections"
grep -q '^\.BR vellomar (1),$' "$page" || fail "SEE ALSO names no vellomar(1)"
[ "$(grep -c 'check finds a wrong digit' "$page")" = 1 ] || fail "the exit status is not there once"
grep -q 'Exit status:' "$page" && fail "the help's exit-status heading is left in the page"
grep -q '^\.B vellomar\\-cli \\-\\-json' "$page" || fail "no --json example"
# Every key of the JSON is described in its section (read with jq, where it is installed).
if [ -n "$cli" ] && command -v jq >/dev/null; then
  json_section=$(sed -n '/^\.SH JSON/,/^\.SH /p' "$page")
  keys=$("$cli" --json -q 5 2>&1 >/dev/null | jq -r 'keys_unsorted[]')
  [ -n "$keys" ] || fail "no JSON keys from $cli"
  for key in $keys; do
    grep -Eq "^\.B (.*[ ,])?$key(,|\$)" <<<"$json_section" || fail "JSON key $key is not described"
  done
fi
if command -v groff >/dev/null; then
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1) || true
  [ -z "$warnings" ] || fail "groff: $warnings"
else
  echo "skipped: groff not found, so the page is not checked for its warnings"
fi

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "manual page: sections, exit status, examples and SEE ALSO in place"
