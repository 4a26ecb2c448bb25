# Manual pages for share/man/man1 and other files installed compressed.
find_program(VELLOMAR_HELP2MAN help2man)
find_program(VELLOMAR_GZIP gzip)
if(NOT VELLOMAR_HELP2MAN OR NOT VELLOMAR_GZIP)
  message(FATAL_ERROR "help2man or gzip is missing (Debian packages help2man, gzip): run scripts/install-deps")
endif()

# Compresses <file> into the build tree as <name>.gz (gzip -9n, as Debian keeps manual pages and change
# logs: no name, no time stamp) and installs that into <destination>.
function(vellomar_install_gzipped file name destination)
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
                     COMMAND sh -c "${VELLOMAR_GZIP} -9n -c \"$1\" > \"$2\"" sh ${file} ${compressed}
                     DEPENDS ${file}
                     VERBATIM)
  add_custom_target(${name}_gz ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${destination})
endfunction()

# Installs the page <page> (a file ending in .1), compressed.
function(vellomar_add_man_page page)
  get_filename_component(name ${page} NAME)
  vellomar_install_gzipped(${page} ${name} ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

# A page that help2man writes from what <target> prints for --help and --version; <summary> is the NAME
# line's description, <include> a help2man include file of further sections. The "Exit status:" paragraph
# of --help becomes the EXIT STATUS section (cmake/Help2ManPage.sh).
function(vellomar_add_help2man_page target summary include)
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${target}.1)
  add_custom_command(OUTPUT ${page}
                     COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/Help2ManPage.sh ${VELLOMAR_HELP2MAN}
                             $<TARGET_FILE:${target}> ${summary} ${include} ${page}
                     DEPENDS ${target} ${include} ${PROJECT_SOURCE_DIR}/cmake/Help2ManPage.sh
                     COMMENT "Writing the manual page of ${target} with help2man"
                     VERBATIM)
  vellomar_add_man_page(${page})
endfunction()
