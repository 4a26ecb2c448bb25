#!/usr/bin/env bash
# cmake --install puts the program, its desktop entry and its 64x64 icon where a Linux desktop finds them.
#   InstallTest.sh <build directory> <scratch prefix>
set -euo pipefail
build=$1
prefix=$2
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
[ -x "$prefix/bin/vellomar" ] || fail "no bin/vellomar"
entry="$prefix/share/applications/vellomar.desktop"
[ -f "$entry" ] || fail "no desktop entry"
for line in '[Desktop Entry]' 'Type=Application' 'Name=Vellomar' 'Exec=vellomar' 'Icon=vellomar'; do
  grep -qxF "$line" "$entry" || fail "desktop entry lacks $line"
done
icon="$prefix/share/icons/hicolor/64x64/apps/vellomar.png"
[ -f "$icon" ] || fail "no hicolor icon"
# 64x64 with a palette of 256 colours and a one-bit transparency (a tRNS chunk).
[ "$(identify -format '%w %h' "$icon")" = "64 64" ] || fail "icon is $(identify -format '%wx%h' "$icon")"
details=$(identify -verbose "$icon")
grep -q 'png:PLTE.number_colors: 256' <<<"$details" || fail "icon has no 256-colour palette"
grep -q 'png:tRNS: chunk was found' <<<"$details" || fail "icon has no transparency"
grep -q 'alpha: 1-bit' <<<"$details" || fail "icon's transparency is not one bit"
echo "ok: installed into $prefix"
