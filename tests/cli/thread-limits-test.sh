#!/usr/bin/env bash
# vellomar-cli on a machine that refuses threads: with too little address space for a thousand thread
# stacks, with a stack limit of 30 GB (which glibc would give every thread), and with a process limit below
# the thread count (for a normal user only: root is exempt from it). Each run must end with status 0 and
# the digits of the one-thread run, never abort.
# Usage: thread-limits-test.sh path/to/vellomar-cli
set -uo pipefail
cli=$1
count=100000
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

expected=$("$cli" -q --threads 1 "$count") || { echo "the one-thread run failed" >&2; exit 1; }

# Runs the command line given after the label in a subshell that first applies the limit; compares.
check() {
  local label=$1 limit=$2
  shift 2
  local output status
  output=$(bash -c "$limit && exec \"\$@\"" limit "$cli" -q "$@" 2>/tmp/vellomar-thread-limits.$$)
  status=$?
  if [ "$status" -ne 0 ]; then
    fail "$label: status $status: $(head -c 300 /tmp/vellomar-thread-limits.$$)"
  elif [ "$output" != "$expected" ]; then
    fail "$label: other digits than on one thread"
  else
    echo "ok: $label"
  fi
  rm -f /tmp/vellomar-thread-limits.$$
}

# 1024 threads would need a gigabyte of stacks; 80 MB of address space holds the program and a few. A
# sanitizer build reserves far more than that just to start, so there the case says it cannot run.
starts=$({ bash -c 'ulimit -v 80000 && exec "$0" -q --threads 1 10' "$cli" >/dev/null 2>&1; echo $?; } 2>/dev/null)
if [ "$starts" -eq 0 ]; then
  check "ulimit -v 80000, 1024 threads" "ulimit -v 80000" --threads 1024 "$count"
else
  echo "skipped: this build does not start at all in 80 MB of address space (a sanitizer build)"
fi
if bash -c 'ulimit -s 30000000' 2>/dev/null; then
  check "ulimit -s 30000000, 8 threads" "ulimit -s 30000000" --threads 8 "$count"
else
  echo "skipped: ulimit -s 30000000 is above the hard limit here"
fi
if [ "$(id -u)" -ne 0 ] && command -v prlimit >/dev/null; then
  # The user's processes and threads so far plus two: a few threads at most.
  processes=$(ps -L -u "$(id -u)" --no-headers | wc -l)
  check "prlimit --nproc $((processes + 2)), 8 threads" "prlimit --pid \$\$ --nproc=$((processes + 2))" \
    --threads 8 "$count"
else
  echo "skipped: the process limit does not apply to root"
fi

[ "$failures" -eq 0 ]
