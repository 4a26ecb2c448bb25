# The hardening Debian gives its packages (dpkg-buildflags with hardening=+all on Debian 12): a strong stack
# protector, fortified glibc functions, format-string checks, position-independent executables and a
# read-only relocation table bound at start-up (full RELRO with BIND_NOW). Also what Debian 13 adds and
# Debian 12's hardening-check looks for: stack-clash probes and control-flow protection (endbr64 marks,
# a no-op on processors without CET). On by default, so that what developers test and benchmark is what the
# package ships.
option(VELLOMAR_HARDENING "Compile and link with Debian's hardening flags" ON)

if(VELLOMAR_HARDENING)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-fstack-protector-strong -fstack-clash-protection -fcf-protection -Wformat
                      -Werror=format-security)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
  # glibc fortifies only optimised code (and warns without optimisation). Under the sanitizers the fortified
  # wrappers would bypass their interceptors and hide faults, so those builds leave it out.
  if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
    message(STATUS "Hardening: sanitizer build, _FORTIFY_SOURCE left out")
  else()
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  endif()
endif()
