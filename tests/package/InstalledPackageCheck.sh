#!/bin/sh
# Runs inside the clean Debian root of scripts/test-package, as root. Installs each package alone with apt
# (Recommends included), runs its program, purges it with every package it brought, and compares the files
# of the root with those before: none may be gone, and none of the package's own may be left. The command line must bring no Qt;
# the menu entry must start the window program, which stays up and ends with exit code 0 on SIGTERM.
#   InstalledPackageCheck.sh <application id> <"2," and the first 30 decimals of e> <vellomar-cli .deb> <vellomar .deb>
set -eu
id=$1
digits=$2
cli_deb=$3
window_deb=$4
fail() {
  echo "installed package: FAIL: $*" >&2
  exit 1
}
export DEBIAN_FRONTEND=noninteractive

# Every file of the root but the package manager's own state, caches, logs and scratch space.
files() {
  find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp -o -path /var/tmp \
    -o -path /var/lib/apt -o -path /var/lib/dpkg -o -path /var/cache -o -path /var/log \) -prune -o -print | sort
}
packages() {
  dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" {print $2}' | sort
}
files >/tmp/files-before
packages >/tmp/packages-before

# install_alone <package> <.deb>: installs it and names the packages it brought (itself included) and their size.
install_alone() {
  apt-get install -y -qq -o APT::Install-Recommends=true "$2" >/tmp/apt.log 2>&1 || fail "apt-get install $2: $(cat /tmp/apt.log)"
  new_packages=$(packages | comm -13 /tmp/packages-before -)
  size=$(for p in $new_packages; do dpkg-query -W -f='${Installed-Size}\n' "$p"; done | awk '{s += $1} END {printf "%.1f", s / 1024}')
  echo "test-package: $1 in a bare root: $(($(echo "$new_packages" | wc -w) - 1)) packages besides itself, $size MiB installed in all"
}
# purge_all <package> strict|own: purges it with what it brought; the root's packages are as before, and
# no file is left: strict, none at all; own, none of the package's paths nor any below a folder of its that
# the root did not have (what Debian's systemd and dbus leave on purpose, such as /etc/machine-id, is named).
purge_all() {
  dpkg-query -L "$1" | sort >/tmp/owned
  apt-get purge -y -qq --autoremove "$1" >/tmp/apt.log 2>&1 || fail "apt-get purge $1: $(cat /tmp/apt.log)"
  # apt keeps what it deems important (mount, which a Recommends brings); it goes too.
  kept=$(packages | comm -13 /tmp/packages-before -)
  if [ -n "$kept" ]; then
    echo "test-package: apt's autoremove kept $(echo $kept); purging it as well"
    apt-get purge -y -qq $kept >/tmp/apt.log 2>&1 || fail "apt-get purge $kept: $(cat /tmp/apt.log)"
  fi
  packages_left=$(packages | diff /tmp/packages-before - || true)
  [ -z "$packages_left" ] || fail "after purging $1 the packages differ (< gone, > left): $packages_left"
  files | comm -13 /tmp/files-before - >/tmp/left
  gone=$(files | comm -23 /tmp/files-before -)
  [ -z "$gone" ] || fail "purging $1 removed files the root had before: $gone"
  if [ "$2" = strict ]; then
    [ ! -s /tmp/left ] || fail "purging $1 left these files: $(cat /tmp/left)"
  else
    # The package's own folders that the root did not have before.
    comm -13 /tmp/files-before /tmp/owned >/tmp/owned-new
    ours=$(while read -r path; do
      if grep -qxF "$path" /tmp/owned; then
        echo "$path"
        continue
      fi
      dir=$path
      while dir=${dir%/*}; [ -n "$dir" ]; do
        if grep -qxF "$dir" /tmp/owned-new; then
          echo "$path"
          break
        fi
      done
    done </tmp/left)
    [ -z "$ours" ] || fail "purging $1 left files of its own: $ours"
    [ ! -s /tmp/left ] || echo "test-package: left by the packages $1 brought, none of its own: $(echo $(cat /tmp/left))"
  fi
  echo "test-package: $1 purged with the packages it brought; no file of its own left"
}

# The command line alone: no Qt, and the right digits.
install_alone vellomar-cli "$cli_deb"
! echo "$new_packages" | grep -q 'qt' || fail "vellomar-cli brought Qt: $(echo "$new_packages" | grep qt)"
[ "$(vellomar-cli --quiet 30)" = "$digits" ] || fail "vellomar-cli 30 wrote $(vellomar-cli --quiet 30)"
vellomar-cli --quiet --verify 20000 >/dev/null || fail "vellomar-cli --verify 20000 failed"
purge_all vellomar-cli strict

# The window program alone (its recommended vellomar-cli is in no archive here), with its Recommends.
without_recommends=$(apt-get install -s -o APT::Install-Recommends=false "$window_deb" 2>/dev/null | grep -c '^Inst ')
echo "test-package: vellomar without Recommends would bring $((without_recommends - 1)) packages besides itself"
install_alone vellomar "$window_deb"
for p in vellomar qt6-wayland fonts-dejavu-core qt6-translations-l10n; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || fail "$p is not installed"
done
entry=/usr/share/applications/$id.desktop
exec_line=$(sed -n 's/^Exec=//p' "$entry")
icon=$(sed -n 's/^Icon=//p' "$entry")
[ -f "/usr/share/icons/hicolor/64x64/apps/$icon.png" ] || fail "the menu entry's icon $icon is not in hicolor"
# Qt's offscreen platform: every library, plugin and resource of the window loads, no display needed.
runtime=$(mktemp -d)
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$runtime $exec_line 2>/tmp/vellomar.log &
app=$!
sleep 3
kill -0 "$app" 2>/dev/null || fail "$exec_line did not stay up: $(cat /tmp/vellomar.log)"
kill -TERM "$app"
rc=0
wait "$app" || rc=$?
[ "$rc" = 0 ] || fail "$exec_line ended with exit code $rc: $(cat /tmp/vellomar.log)"
rm -rf "$runtime"
echo "test-package: the menu entry started $exec_line, which stayed up and ended with exit code 0 on SIGTERM"
purge_all vellomar own
