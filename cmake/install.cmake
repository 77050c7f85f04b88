# What `cmake --install` puts where (any prefix, DESTDIR honoured), and the
# Debian package `make package` builds from it: the programs, the default
# picture, man pages, the desktop entry and its icon, the licence.
include(GNUInstallDirs)
set(QEV_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/qev-demo)
set(QEV_MAINTAINER "The qev demo authors <qev-demo@example.org>" CACHE STRING
  "The package's maintainer, as name <address>")

# The icon: a frame of the default picture, drawn by the project's renderer.
set(QEV_ICON_SIZE 128)
add_executable(qev_makeicon tools/makeicon.cpp tools/preview.cpp)
target_link_libraries(qev_makeicon PRIVATE qev_image qev_picture qev_render qev_pcxreader m)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/qev-demo.png
  COMMAND qev_makeicon ${CMAKE_BINARY_DIR}/qev.pcx ${CMAKE_BINARY_DIR}/qev-demo.png ${QEV_ICON_SIZE}
  DEPENDS qev_makeicon ${CMAKE_BINARY_DIR}/qev.pcx
  COMMENT "Drawing the icon qev-demo.png")

# Man pages and the changelog, compressed as Debian wants them (no name or
# time in the gzip header, so that the package is the same from build to build).
set(QEV_INSTALL_DOCS "")
function(qev_gzipped source output)
  configure_file(${source} ${CMAKE_BINARY_DIR}/share/${output} @ONLY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/share/${output}.gz
    COMMAND gzip -9 -n -f -k ${CMAKE_BINARY_DIR}/share/${output}
    DEPENDS ${CMAKE_BINARY_DIR}/share/${output})
  set(QEV_INSTALL_DOCS ${QEV_INSTALL_DOCS} ${CMAKE_BINARY_DIR}/share/${output}.gz PARENT_SCOPE)
endfunction()
set(VERSION ${PROJECT_VERSION})
qev_gzipped(docs/man/qev-demo.6 qev-demo.6)
qev_gzipped(docs/man/qev_demo_linux.6 qev_demo_linux.6)
qev_gzipped(docs/man/qev_heightmap.1 qev_heightmap.1)
qev_gzipped(docs/debian/changelog.in changelog)
add_custom_target(installed_files ALL DEPENDS ${CMAKE_BINARY_DIR}/qev-demo.png ${QEV_INSTALL_DOCS})

# The package's copyright file, in Debian's machine-readable form, from
# LICENSE: its text as the licence paragraph, blank lines as " .".
file(READ ${CMAKE_SOURCE_DIR}/LICENSE QEV_LICENSE)
string(REGEX REPLACE "\n$" "" QEV_LICENSE "${QEV_LICENSE}")
string(REPLACE "\n\n" "\n.\n" QEV_LICENSE "${QEV_LICENSE}")
string(REPLACE "\n" "\n " QEV_LICENSE "${QEV_LICENSE}")
file(WRITE ${CMAKE_BINARY_DIR}/share/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: qev-demo\n\n"
  "Files: *\n"
  "Copyright: 2026 The qev demo authors\n"
  "License: Expat\n ${QEV_LICENSE}\n")

install(TARGETS qev_demo_linux qev_heightmap qev-demo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/qev.pcx DESTINATION ${CMAKE_INSTALL_DATADIR}/qev)
install(FILES ${CMAKE_BINARY_DIR}/share/qev-demo.6.gz ${CMAKE_BINARY_DIR}/share/qev_demo_linux.6.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_BINARY_DIR}/share/qev_heightmap.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES tools/qev-demo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/qev-demo.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${QEV_ICON_SIZE}x${QEV_ICON_SIZE}/apps)
install(FILES ${CMAKE_BINARY_DIR}/share/copyright ${CMAKE_BINARY_DIR}/share/changelog.gz
  DESTINATION ${QEV_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qev-demo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QEV_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time software bump-mapping demo")
# The long description, in lines Debian's tools take as they are.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "A picture lit in real time by a light that travels a breathing ellipse,\n"
  "drawn pixel by pixel in software through SDL 1.2. Each pixel's grey value\n"
  "is a height; its slope and its place relative to the light choose its\n"
  "colour.\n"
  ".\n"
  "The package has the demo, qev_demo_linux; the picture tool qev_heightmap,\n"
  "which turns a PNG, JPEG, GIF, BMP or PGM image into a height map and\n"
  "previews frames without a display; and the launcher qev-demo, which shows\n"
  "any picture in one command.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
