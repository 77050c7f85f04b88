# The picture tool's libraries for the page, compiled by Emscripten from
# Debian's source packages at the versions the Windows build names for them
# too (packaging/windows/decoder-sources.txt), so that a visitor's picture
# is read by the tool's own readers with the libraries the tool is built
# with: zlib and libpng, compiled in this build (qev_web_png), and
# libjpeg-turbo, giflib and libwebp, each built at configure time into
# QEV_WEB_PREFIX and kept there while its version stays the same
# (qev_web_jpeg, qev_web_gif, qev_web_webp, the last libwebp's decoder).
include(${CMAKE_CURRENT_LIST_DIR}/debiansource.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/libraryrecipes.cmake)
set(QEV_DEBIAN_SOURCES ${CMAKE_BINARY_DIR}/debian-sources)
set(QEV_WEB_PREFIX ${CMAKE_BINARY_DIR}/web-libraries CACHE PATH
  "Where the page's libraries from Debian's sources are built")
set(QEV_DECODER_LIST ${PROJECT_SOURCE_DIR}/packaging/windows/decoder-sources.txt)

qev_debian_version(${QEV_DECODER_LIST} libpng1.6 QEV_PNG_VERSION)
# Debian 12's zlib (the Windows build takes Debian's MinGW package instead).
qev_debian_source(${QEV_DEBIAN_SOURCES}/zlib zlib 1:1.2.13.dfsg-1)
qev_debian_source(${QEV_DEBIAN_SOURCES}/libpng libpng1.6 ${QEV_PNG_VERSION})
set(QEV_ZLIB_SOURCE ${QEV_DEBIAN_SOURCES}/zlib/source)
set(QEV_PNG_SOURCE ${QEV_DEBIAN_SOURCES}/libpng/source)

# zlib without its file functions; the libraries' own warnings are theirs.
add_library(qev_web_zlib STATIC)
foreach(name adler32 crc32 deflate inffast inflate inftrees trees zutil)
  target_sources(qev_web_zlib PRIVATE ${QEV_ZLIB_SOURCE}/${name}.c)
endforeach()
target_include_directories(qev_web_zlib SYSTEM PUBLIC ${QEV_ZLIB_SOURCE})
target_compile_options(qev_web_zlib PRIVATE -w)

# libpng with its default configuration, the one Debian's build makes.
configure_file(${QEV_PNG_SOURCE}/scripts/pnglibconf.h.prebuilt
  ${CMAKE_CURRENT_BINARY_DIR}/libpng/pnglibconf.h COPYONLY)
add_library(qev_web_png STATIC)
foreach(name png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset pngtrans
    pngwio pngwrite pngwtran pngwutil)
  target_sources(qev_web_png PRIVATE ${QEV_PNG_SOURCE}/${name}.c)
endforeach()
target_include_directories(qev_web_png SYSTEM PUBLIC ${QEV_PNG_SOURCE}
  ${CMAKE_CURRENT_BINARY_DIR}/libpng)
target_compile_options(qev_web_png PRIVATE -w)
target_link_libraries(qev_web_png PUBLIC qev_web_zlib)

# The others, each a library of the prefix the page links (target, package,
# the library's file, its licence files).
foreach(entry "jpeg;libjpeg-turbo;libjpeg.a;LICENSE.md;README.ijg"
    "gif;giflib;libgif.a;COPYING" "webp;libwebp;libwebpdecoder.a;COPYING;PATENTS")
  list(POP_FRONT entry name package file)
  qev_debian_version(${QEV_DECODER_LIST} ${package} version)
  string(REGEX REPLACE "[-.]" "_" recipe ${package})
  qev_debian_build(${package} PACKAGE ${package} VERSION ${version} PREFIX ${QEV_WEB_PREFIX}
    SOURCES ${QEV_DEBIAN_SOURCES} RECIPE qev_recipe_${recipe} LICENCES ${entry})
  add_library(qev_web_${name} STATIC IMPORTED GLOBAL)
  set_target_properties(qev_web_${name} PROPERTIES IMPORTED_LOCATION ${QEV_WEB_PREFIX}/lib/${file}
    INTERFACE_INCLUDE_DIRECTORIES ${QEV_WEB_PREFIX}/include)
endforeach()
