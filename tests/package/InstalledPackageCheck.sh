#!/bin/sh
# Runs inside the clean Debian root of scripts/test-package, as root, after the package's installation:
# the package and its Recommends are installed, vellomar-cli writes the right digits, and the menu entry
# starts the window program, which stays up and ends with exit code 0 on SIGTERM.
#   InstalledPackageCheck.sh <application id> <"2," and the first 30 decimals of e>
set -eu
id=$1
digits=$2
fail() {
  echo "installed package: FAIL: $*" >&2
  exit 1
}
for p in vellomar qt6-wayland fonts-dejavu-core qt6-translations-l10n; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || fail "$p is not installed"
  dpkg-query -W -f='test-package: installed ${Package} ${Version}\n' "$p"
done
[ "$(vellomar-cli --quiet 30)" = "$digits" ] || fail "vellomar-cli 30 wrote $(vellomar-cli --quiet 30)"

entry=/usr/share/applications/$id.desktop
exec_line=$(sed -n 's/^Exec=//p' "$entry")
icon=$(sed -n 's/^Icon=//p' "$entry")
[ -f "/usr/share/icons/hicolor/64x64/apps/$icon.png" ] || fail "the menu entry's icon $icon is not in hicolor"
# Qt's offscreen platform: every library, plugin and resource of the window loads, no display needed.
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$(mktemp -d) $exec_line 2>/tmp/vellomar.log &
app=$!
sleep 3
kill -0 "$app" 2>/dev/null || fail "$exec_line did not stay up: $(cat /tmp/vellomar.log)"
kill -TERM "$app"
rc=0
wait "$app" || rc=$?
[ "$rc" = 0 ] || fail "$exec_line ended with exit code $rc: $(cat /tmp/vellomar.log)"
echo "test-package: the menu entry started $exec_line, which stayed up and ended with exit code 0 on SIGTERM"
