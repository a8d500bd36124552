# The Debian package of the integrator tools, made by CPack's DEB generator from the install
# rules: `cpack` in a native build directory (scripts/release does it from a clean tree). The
# package's directories take their modes from the umask of the build (scripts/release sets 022).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vellaamva-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vell")
set(CPACK_PACKAGE_CONTACT "Vell plug-in team <plugins@vell.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "scanner simulator and integrator tools for the VellAAMVA plug-in")
set(CPACK_PACKAGE_DESCRIPTION
    "tarvel-sim runs the VellAAMVA data-formatting plug-in for AAMVA vehicle
registration and title barcodes on a simulated Tarvel scanner; tarvel-build
makes test vehicle barcodes, tarvel-explain tells what a format does,
tarvel-sheet prints the programming barcodes that set it and tarvel-studio
serves a local web page to design, try and print formats. The deployable
ARM926 plug-in file and sample barcodes are under /usr/share/vellaamva.")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # vellaamva-tools_VERSION_ARCH.deb
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Depends: from the libraries the programs and the host library link against (dpkg-shlibdeps);
# the host library itself is the package's own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})
set(CPACK_STRIP_FILES ON)
set(CPACK_THREADS 0)
# The change logs: the project's own under its name (CHANGELOG.md.gz), and a Debian change log
# of one entry for this release (changelog.gz), dated from SOURCE_DATE_EPOCH when it is set (as
# scripts/release sets it) so that two builds of one commit give the same bytes.
string(TIMESTAMP VELL_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${CMAKE_BINARY_DIR}/debian-changelog
               @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/CHANGELOG.md.gz ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND ${VELL_GZIP} -n -9 -c ${PROJECT_SOURCE_DIR}/CHANGELOG.md > ${CMAKE_BINARY_DIR}/CHANGELOG.md.gz
  COMMAND ${VELL_GZIP} -n -9 -c ${CMAKE_BINARY_DIR}/debian-changelog > ${CMAKE_BINARY_DIR}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${CMAKE_BINARY_DIR}/debian-changelog
  COMMENT "Compressing the change logs for the package")
add_custom_target(changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/CHANGELOG.md.gz
                                        ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/CHANGELOG.md.gz ${CMAKE_BINARY_DIR}/changelog.gz
        DESTINATION ${VELL_INSTALL_DOCDIR})
include(CPack)
