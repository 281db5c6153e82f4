# The Debian package (scripts/package runs cpack -G DEB on a Release build of its own).
# It holds what `cmake --install` installs, plus the copyright and changelog files Debian
# wants under /usr/share/doc/palvora. Runtime dependencies come from dpkg-shlibdeps.

install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/palvora)
# A native package keeps its changelog as changelog.gz; no time stamp goes into the gzip
# header, so that two builds of the same tree give the same file.
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/changelog
               @ONLY)
set(PALVORA_DEB_CHANGELOG ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${PALVORA_DEB_CHANGELOG}
  COMMAND gzip -n -9 -c ${CMAKE_CURRENT_BINARY_DIR}/changelog > ${PALVORA_DEB_CHANGELOG}
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog VERBATIM)
add_custom_target(palvora_deb_changelog ALL DEPENDS ${PALVORA_DEB_CHANGELOG})
install(FILES ${PALVORA_DEB_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/palvora)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME palvora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# A reserved example domain: lintian rejects a host like localhost, and this names nobody.
set(CPACK_PACKAGE_CONTACT "Palvora developers <palvora@example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# The platform plugins (xcb) and the SVG icon loader are plugins: no library links them, so
# dpkg-shlibdeps cannot find them.
# libcanberra's sound server backend is a plugin too, and the sound theme is data: libcanberra0
# itself comes from the libraries linked. Qt SQL's SQLite driver (the break history) is a
# plugin as well. Qt Charts (the history window) is linked, so dpkg-shlibdeps finds it too;
# it is named here as well so that the package says what the window needs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, libqt6svg6, fonts-nanum, libcanberra-pulse, sound-theme-freedesktop, libqt6sql6-sqlite, libqt6charts6")
# Qt's Wayland plugin: without it a Wayland session runs the program through XWayland.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-wayland")
# The first line is the short description, the rest the long one (CPack indents it).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "break reminder that shows your own pictures
Palvora sits in the system tray and, every few minutes, covers the screen
with a break window that shows your own JPEG pictures one after another,
from a folder tree of your choice. It remembers where it stopped, so the
next break goes on with the next picture and, over the days, the whole
tree is shown in turn.

A break can also be started at once from the command line or the menu,
and the break options can be opened on desktops without a tray.")
include(CPack)
