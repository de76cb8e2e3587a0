# CPack: `cpack -G DEB` in the build folder makes a Debian package of
# everything `cmake --install` installs (both programs, their manual pages,
# the completion, the desktop entry, the icons and the manual), installed
# under /usr. The library dependencies are worked out by dpkg-shlibdeps from
# the programs themselves.
set(CPACK_PACKAGE_NAME tessaly)
set(CPACK_PACKAGE_VENDOR "Tessaly")
set(CPACK_PACKAGE_CONTACT "Tessaly maintainers <maintainers@tessaly.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "recover damaged Microsoft Access (.mdb) databases")
set(CPACK_PACKAGE_DESCRIPTION
    "Tessaly for Access reads damaged Jet 3 and Jet 4 databases with its own page-level reader,
shows what can still be read, and writes one new database per source into
which every readable table is re-created and refilled, with the saved queries
and relationships. The source is never written. This package holds the
desktop wizard tessaly-gui and the command-line program tessaly.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tessaly.example")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beyond the libraries: the wizard needs a Qt platform plugin to show a window;
# the desktop's opener shows the log and web links; the MIME database names
# application/vnd.ms-access.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, shared-mime-info")
include(CPack)
