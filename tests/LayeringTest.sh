#!/usr/bin/env bash
# The layering as it is built: the targets' direct link dependencies must be the graph written down in
# DEVELOPERS.md, and the folders below Qt must not include it.
#   LayeringTest.sh <source directory> <link-graph.txt written by the configure step>
set -euo pipefail
source=$1
graph=$2

documented=$(sed -n '/^```text link-graph$/,/^```$/{/^```/d;p}' "$source/DEVELOPERS.md")
if [ -z "$documented" ]; then
  echo "DEVELOPERS.md holds no link-graph block" >&2
  exit 1
fi
if ! diff -u <(printf '%s\n' "$documented") "$graph"; then
  echo "the link graph differs from the one in DEVELOPERS.md (- documented, + built)" >&2
  exit 1
fi

# The core and the command line never see Qt; ui/ holds the window class beside the Qt-free command.
qt_free=("$source"/runtime "$source"/engine "$source"/timing "$source"/cli
         "$source"/ui/CalculationCommand.* "$source"/ui/DigitCount.* "$source"/ui/WindowOperations.h)
if grep -rnE '^\s*#\s*include\s*[<"](Q[A-Za-z]*|qt[a-z]*/)' "${qt_free[@]}"; then
  echo "Qt is included where it must not be (above)" >&2
  exit 1
fi
echo "layering: link graph as documented, no Qt below platform/"
