# Two builds of the same sources give the same bytes, wherever the tree is and whenever it is built: file
# names in the programs (debug information, and with it the GNU build-id) are relative to the source tree,
# and every time stamp that ends up in a file (rcc's resource times, help2man's date, the package archives)
# is the date of the latest change-log entry, as a Debian package build takes it (SOURCE_DATE_EPOCH).
set(VELLOMAR_CHANGELOG ${PROJECT_SOURCE_DIR}/cmake/debian-changelog)

# The build tree is "build" whatever its name: the last map that matches a path wins.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=build
                    -Wdate-time)

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  # A packager's build (dpkg-buildpackage) sets it itself.
  set(VELLOMAR_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  find_program(VELLOMAR_DPKG_PARSECHANGELOG dpkg-parsechangelog)
  if(NOT VELLOMAR_DPKG_PARSECHANGELOG)
    message(FATAL_ERROR "dpkg-parsechangelog is missing (Debian package dpkg-dev): run scripts/install-deps")
  endif()
  execute_process(COMMAND ${VELLOMAR_DPKG_PARSECHANGELOG} -l ${VELLOMAR_CHANGELOG} -S Timestamp
                  OUTPUT_VARIABLE VELLOMAR_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VELLOMAR_CHANGELOG})
endif()
if(NOT VELLOMAR_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: '${VELLOMAR_SOURCE_DATE_EPOCH}'")
endif()
# Every custom command of the build (rcc, help2man, gzip, the icon tool) runs with it.
set_property(GLOBAL PROPERTY RULE_LAUNCH_CUSTOM "${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${VELLOMAR_SOURCE_DATE_EPOCH}")
