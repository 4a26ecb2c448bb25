# Two builds of the same sources give the same bytes, wherever the tree is and whenever it is built: file
# names in the programs (debug information, and with it the GNU build-id) are relative to the source tree,
# and every time stamp that ends up in a file (rcc's resource times, help2man's date, the package archives)
# is the date of the latest change-log entry, as a Debian package build takes it (SOURCE_DATE_EPOCH).
set(VELLOMAR_CHANGELOG ${PROJECT_SOURCE_DIR}/debian/changelog)

# The build tree is "build" whatever its name: the last map that matches a path wins.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=build
                    -Wdate-time)
# moc's files include their header by a path relative to an include folder (the source tree, which the map
# above covers), not by a path from the build tree up into the source tree, whose "../"s the maps miss.
set(CMAKE_AUTOMOC_PATH_PREFIX ON)
# Folders that `cmake --install` creates are 0755 whatever the builder's umask (files are 0644 or 0755
# already); set before any install rule, which takes the value when it is declared.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)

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
