# Sourced by the scripts that build: under sudo the build tree would belong to root and the window would run
# as root, so they stop and say how to install the packages instead. Root itself (CI) may build.
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
  echo "$(basename "$0"): run it as yourself, not with sudo; install the packages once as root with" \
    "su -c 'scripts/install-deps --test'" >&2
  exit 1
fi
