# The Debian package: `cpack -G DEB` in the build tree writes vellomar_<version>_<arch>.deb from what
# `cmake --install` installs, with stripped programs and the library dependencies that dpkg-shlibdeps finds.
set(CPACK_PACKAGE_NAME vellomar)
set(CPACK_PACKAGE_VENDOR "The Vellomar developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "decimals of Euler's number e by the spigot algorithm, timed")
# Debian wraps nothing: the long description keeps these line breaks.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Vellomar computes as many decimals of Euler's number e as you ask for,\n"
       "digit by digit with the spigot algorithm on a mixed-radix remainder\n"
       "array, shows them in a window and tells how long the computation and\n"
       "the display took. The command-line program vellomar-cli writes the\n"
       "digits to standard output for scripts and terminals.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(VELLOMAR_PACKAGE_MAINTAINER "The Vellomar developers <vellomar@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VELLOMAR_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Wayland sessions without XWayland need Qt's wayland plugin; the window falls back to DejaVu for Verdana;
# Qt's own texts (the context menus) come in the user's language with its translations.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, fonts-dejavu-core, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
