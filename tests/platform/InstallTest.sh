#!/usr/bin/env bash
# cmake --install puts the programs, the desktop entry, the software-centre metainfo, the theme icons, the
# manual pages, the READMEs and the copyright files where a Linux desktop and Debian find them, under one application id; the
# desktop entry and the metainfo pass their validators.
#   InstallTest.sh <build directory> <scratch prefix> <application id> <version>
set -euo pipefail
. "$(dirname "$0")/../support/RequireTools.sh"
require_tools desktop-file-validate appstreamcli
build=$1
prefix=$2
id=$3
version=$4
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
[ -x "$prefix/bin/vellomar" ] || fail "no bin/vellomar"
[ -x "$prefix/bin/vellomar-cli" ] || fail "no bin/vellomar-cli"

entry="$prefix/share/applications/$id.desktop"
[ -f "$entry" ] || fail "no desktop entry $id.desktop"
for line in '[Desktop Entry]' 'Type=Application' 'Name=Vellomar' 'Exec=vellomar' "Icon=$id"; do
  grep -qxF "$line" "$entry" || fail "desktop entry lacks $line"
done
for key in 'Name\[de\]' 'Comment\[de\]' 'Keywords'; do
  grep -q "^$key=." "$entry" || fail "desktop entry lacks $key"
done
echo "desktop-file-validate:"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"

metainfo="$prefix/share/metainfo/$id.metainfo.xml"
[ -f "$metainfo" ] || fail "no metainfo $id.metainfo.xml"
grep -qF "<id>$id</id>" "$metainfo" || fail "metainfo id is not $id"
grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "metainfo launches no $id.desktop"
newest=$(grep -o '<release version="[^"]*"' "$metainfo" | head -n 1)
[ "$newest" = "<release version=\"$version\"" ] || fail "the metainfo's newest release is $newest, not $version"
echo "appstreamcli validate --no-net:"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $metainfo"

# Each theme icon is the star at its size: the corners transparent, the middle opaque.
for size in 16 24 32 48 64 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [ -f "$icon" ] || fail "no ${size}x${size} theme icon"
  # Its size and the alpha at the corner and in the middle, read in one call.
  read -r width height corner middle < <(identify -format '%w %h %[fx:p{0,0}.a] %[fx:p{int(w/2),int(h/2)}.a]\n' "$icon")
  [ "$width $height" = "$size $size" ] || fail "${size}x${size} icon is ${width}x$height"
  [ "$corner" = 0 ] && [ "$middle" = 1 ] || fail "${size}x${size} icon: alpha $corner at the corner, $middle in the middle"
done

for page in vellomar vellomar-cli; do
  man="$prefix/share/man/man1/$page.1.gz"
  [ -f "$man" ] || fail "no manual page $page.1.gz"
  gzip -t "$man" || fail "$page.1.gz is no gzip file"
  name_line=$(zcat "$man" | sed -n '/^\.SH NAME/{n;p;q}')
  [[ $name_line == "$page \\- "* ]] || fail "$page.1 names itself as: $name_line"
done
# help2man read the options from --help.
zcat "$prefix/share/man/man1/vellomar-cli.1.gz" | grep -q 'quiet' || fail "vellomar-cli.1 lists no --quiet"

# Each package's copyright file is machine-readable (DEP-5) and carries LICENSE's text.
licence_line=$(grep -m1 '^Permission' "$(dirname "$0")/../../LICENSE")
for package in vellomar vellomar-cli; do
  copyright="$prefix/share/doc/$package/copyright"
  head -n 1 "$copyright" | grep -qxF 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "share/doc/$package/copyright is not in the DEP-5 format"
  grep -qxF " $licence_line" "$copyright" || fail "share/doc/$package/copyright lacks the licence text"
  [ -f "$prefix/share/doc/$package/README" ] || fail "no share/doc/$package/README"
done
echo "ok: installed into $prefix"
