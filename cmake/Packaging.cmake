# The Debian packages: `cpack -G DEB` in the build tree writes two packages from what `cmake --install`
# installs, one per install component: vellomar (component window: the window program with its desktop
# entry, metainfo, icons and manual page) and vellomar-cli (component cli: the command line, which needs
# no Qt). The programs are stripped, and the library dependencies are what dpkg-shlibdeps finds.
set(CPACK_PACKAGE_NAME vellomar)
set(CPACK_PACKAGE_VENDOR "The Vellomar developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(VELLOMAR_PACKAGE_MAINTAINER "The Vellomar developers <vellomar@example.org>"
    CACHE STRING "The Maintainer field of the Debian packages")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VELLOMAR_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
if(VELLOMAR_BUILD_GUI)
  list(PREPEND CPACK_COMPONENTS_ALL window)
endif()
set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME vellomar)
set(CPACK_DEBIAN_CLI_PACKAGE_NAME vellomar-cli)
# Wayland sessions without XWayland need Qt's wayland plugin; the window falls back to DejaVu for Verdana;
# Qt's own texts (the context menus) come in the user's language with its translations.
set(CPACK_DEBIAN_WINDOW_PACKAGE_RECOMMENDS "qt6-wayland, fonts-dejavu-core, qt6-translations-l10n, vellomar-cli")
# Debian wraps nothing: the long descriptions keep these line breaks.
string(CONCAT CPACK_COMPONENT_WINDOW_DESCRIPTION
       "decimals of Euler's number e by the spigot algorithm, timed\n"
       "Vellomar computes as many decimals of Euler's number e as you ask for,\n"
       "digit by digit with the spigot algorithm on a mixed-radix remainder\n"
       "array, shows them in a window and tells how long the computation and\n"
       "the display took. The window speaks German.")
string(CONCAT CPACK_COMPONENT_CLI_DESCRIPTION
       "decimals of Euler's number e by the spigot algorithm, command line\n"
       "vellomar-cli writes as many decimals of Euler's number e as you ask for\n"
       "to standard output, computed digit by digit with the spigot algorithm\n"
       "on a mixed-radix remainder array on one or more threads, and the time\n"
       "it took to standard error; it can check the digits against GMP. It is\n"
       "the command-line twin of the window program in the package vellomar\n"
       "and needs no display.")

# Each package's /usr/share/doc/<package>/: the machine-readable copyright file (DEP-5) with the licence
# text of LICENSE, the Debian change log and a short README.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE VELLOMAR_LICENCE_TEXT)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" VELLOMAR_COPYRIGHT "${VELLOMAR_LICENCE_TEXT}")
set(VELLOMAR_COPYRIGHT ${CMAKE_MATCH_1})
string(FIND "${VELLOMAR_LICENCE_TEXT}" "Permission" start)
string(SUBSTRING "${VELLOMAR_LICENCE_TEXT}" ${start} -1 VELLOMAR_LICENCE_TEXT)
string(STRIP "${VELLOMAR_LICENCE_TEXT}" VELLOMAR_LICENCE_TEXT)
string(REPLACE "\n\n" "\n.\n" VELLOMAR_LICENCE_TEXT "${VELLOMAR_LICENCE_TEXT}")
string(REPLACE "\n" "\n " VELLOMAR_LICENCE_TEXT " ${VELLOMAR_LICENCE_TEXT}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)
# The change log is compressed once, installed by the function into vellomar-cli and below into vellomar.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME cli)
vellomar_install_gzipped(${VELLOMAR_CHANGELOG} changelog ${CMAKE_INSTALL_DATADIR}/doc/vellomar-cli)
set(VELLOMAR_PACKAGE_COMPONENTS cli:vellomar-cli:vellomar-cli)
if(VELLOMAR_BUILD_GUI)
  list(APPEND VELLOMAR_PACKAGE_COMPONENTS window:vellomar:vellomar)
endif()
foreach(entry IN LISTS VELLOMAR_PACKAGE_COMPONENTS)
  string(REPLACE ":" ";" entry ${entry})
  list(GET entry 0 component)
  list(GET entry 1 package)
  list(GET entry 2 program)
  set(doc ${CMAKE_INSTALL_DATADIR}/doc/${package})
  install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${doc} COMPONENT ${component})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/README.${package} DESTINATION ${doc} RENAME README
          COMPONENT ${component})
  if(NOT package STREQUAL vellomar-cli)
    install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${doc} COMPONENT ${component})
  endif()
  # The compiler's and the C library's version strings (.comment) are of no use in an installed program.
  install(CODE "execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
                COMMAND_ERROR_IS_FATAL ANY)"
          COMPONENT ${component})
endforeach()

# cpack stamps the archives and their members with SOURCE_DATE_EPOCH, as the build's own files are.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake
     CONTENT "set(ENV{SOURCE_DATE_EPOCH} ${VELLOMAR_SOURCE_DATE_EPOCH})\n")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)

include(CPack)
