#!/bin/sh
# Writes a program's manual page with help2man. The "Exit status:" paragraph at the end of --help becomes
# the page's EXIT STATUS section rather than a part of its DESCRIPTION; the include file adds the rest.
# Usage: Help2ManPage.sh help2man program name-line include-file output
set -eu
help2man=$1 program=$2 name=$3 include=$4 output=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# help2man names the page after the program it runs: a stand-in of the same name that leaves the paragraph
# out of --help.
stand_in="$work/$(basename "$program")"
cat >"$stand_in" <<SCRIPT
#!/bin/sh
if [ "\$1" = --help ]; then
  "$program" --help | sed '/^Exit status:\$/,\$d'
else
  exec "$program" "\$@"
fi
SCRIPT
chmod +x "$stand_in"
{
  echo '[EXIT STATUS]'
  "$program" --help | sed -n '/^Exit status:$/,${/^Exit status:$/d;p}' |
    sed -e 's/^ \([0-9]\)  /.TP\n.B \1\n/' -e 's/^$/.PP/'
  echo
  cat "$include"
} >"$work/include.h2m"
"$help2man" --no-info --section=1 --name="$name" --include="$work/include.h2m" --output="$output" "$stand_in"
