# What the Debian packages hold beyond the programs. The package build (debian/rules) installs each install
# component into its own package: window into vellomar (the window program with its desktop entry,
# metainfo, icons and manual page), cli into vellomar-cli (the command line, which needs no Qt). Each
# package's /usr/share/doc/<package>/ holds the machine-readable copyright file debian/copyright, the
# change log debian/changelog and a short README; `cmake --install` installs them as well.

# One version everywhere: the project's, the change log's newest entry, NEWS's newest entry and the
# metainfo's newest release.
file(STRINGS ${VELLOMAR_CHANGELOG} changelog_head LIMIT_COUNT 1)
string(REGEX MATCH "^vellomar \\(([^)]+)\\)" _ "${changelog_head}")
set(versions "debian/changelog:${CMAKE_MATCH_1}")
file(STRINGS ${PROJECT_SOURCE_DIR}/NEWS news_head REGEX "^Vellomar [0-9]" LIMIT_COUNT 1)
string(REGEX MATCH "^Vellomar ([^ ]+)" _ "${news_head}")
list(APPEND versions "NEWS:${CMAKE_MATCH_1}")
file(STRINGS ${PROJECT_SOURCE_DIR}/app/${VELLOMAR_APP_ID}.metainfo.xml.in release_head REGEX "<release "
     LIMIT_COUNT 1)
string(REGEX MATCH "version=\"([^\"]+)\"" _ "${release_head}")
list(APPEND versions "metainfo:${CMAKE_MATCH_1}")
foreach(entry IN LISTS versions)
  if(NOT entry MATCHES ":${PROJECT_VERSION}$")
    message(FATAL_ERROR "The newest version is ${PROJECT_VERSION} in CMakeLists.txt but ${entry}")
  endif()
endforeach()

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
  install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright DESTINATION ${doc} COMPONENT ${component})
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
