# Sourced first by the tests that read the window through AT-SPI: runs the test again on a session bus of its
# own (dbus-run-session) and with a runtime directory of its own, removed afterwards. at-spi-bus-launcher
# puts the accessibility bus's socket in the runtime directory as bus_<display number>, and tests side by
# side take the display numbers that others have just given up: in one shared directory a test's ending bus
# removed the socket of the next test's bus on the same number, whose clients then found no bus and waited.
if [ -z "${VELLOMAR_OWN_BUS:-}" ]; then
  own_runtime=$(mktemp -d)
  own_status=0
  env VELLOMAR_OWN_BUS=1 XDG_RUNTIME_DIR="$own_runtime" dbus-run-session -- "$0" "$@" || own_status=$?
  rm -rf "$own_runtime"
  exit "$own_status"
fi
