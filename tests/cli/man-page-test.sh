#!/usr/bin/env bash
# The manual page that help2man writes for vellomar-cli: its sections, the exit status in a section of its
# own (not also in the description), the examples and the reference to the window program; groff finds
# nothing to warn about.
# Usage: man-page-test.sh path/to/vellomar-cli.1
set -euo pipefail
page=$1
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

sections=$(grep '^\.SH ' "$page" | sed 's/^\.SH //; s/"//g' | tr '\n' '|')
[ "$sections" = "NAME|SYNOPSIS|DESCRIPTION|EXIT STATUS|ENVIRONMENT|EXAMPLES|COPYRIGHT|SEE ALSO|" ] ||
  fail "sections: $sections"
grep -q '^\.BR vellomar (1),$' "$page" || fail "SEE ALSO names no vellomar(1)"
[ "$(grep -c 'verify finds a wrong digit' "$page")" = 1 ] || fail "the exit status is not there once"
grep -q 'Exit status:' "$page" && fail "the help's exit-status heading is left in the page"
grep -q '^\.B vellomar\\-cli \\-\\-json' "$page" || fail "no --json example"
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
