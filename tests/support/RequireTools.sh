# Sourced by the test scripts. require_tools <command>...: a test whose tools are missing ends as skipped
# (exit code 77, which the test's SKIP_RETURN_CODE turns into "Skipped" in ctest), naming what is missing;
# a missing tool is the machine's lack, not a fault of the program.
require_tools() {
  local missing=() tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "SKIP: ${missing[*]} not found (scripts/install-deps --test installs the test tools)"
  exit 77
}

# require_python_module <module>: the same for a module of Debian's own Python, /usr/bin/python3.
require_python_module() {
  /usr/bin/python3 -c "import $1" 2>/dev/null && return 0
  echo "SKIP: the Python module $1 not found for /usr/bin/python3 (scripts/install-deps --test installs it)"
  exit 77
}
