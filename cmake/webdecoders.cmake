# The picture tool's libraries for the page, compiled by Emscripten from
# Debian's source packages at the versions the Windows build names for them
# too (packaging/windows/decoder-sources.txt), so that a visitor's picture
# is read by the tool's own readers with the libraries the tool is built
# with: zlib and libpng, compiled in this build (qev_web_png), and
# libjpeg-turbo, giflib and libwebp, each built at configure time into
# QEV_WEB_PREFIX and kept there while its version stays the same
# (qev_web_jpeg, qev_web_gif, qev_web_webp, the last libwebp's decoder).
# The HEIF decoders below are built the same way, for the HEIF reader alone.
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

# The HEIF decoders, for the page's HEIF reader alone (web/CMakeLists.txt):
# libde265 and dav1d, and libheif built on them, at the versions of Debian 12
# the Linux tool links and the Windows build names too. Their recipes are the
# page's own (the Windows build's make DLLs): static libraries, no threads, no
# SIMD. libheif is patched to decode on the page as it does everywhere else:
# with HEVC's deblocking and SAO filters, which its build for Emscripten
# skips to be faster, and without its JavaScript bindings.

# libde265's library alone, without its programs, in plain C++ (its SSE code
# gives the same pixels).
function(qev_recipe_web_libde265 source obj prefix)
  qev_cmake_build(${source} ${obj} -DCMAKE_INSTALL_PREFIX=${prefix} -DCMAKE_INSTALL_LIBDIR=lib
    -DBUILD_SHARED_LIBS=OFF -DDISABLE_SSE=ON -DENABLE_SDL=OFF -DENABLE_DECODER=OFF
    -DENABLE_ENCODER=OFF)
  qev_build_step(${obj} install.log ${CMAKE_COMMAND} --install ${obj})
endfunction()

# dav1d's library, by meson as Debian builds it (through a cross file of
# Emscripten's compilers), for 8 bits and for the 10 and 12 of HDR photos
# (its 16-bit path), without its programs or tests, and without assembly,
# which WebAssembly has none of.
function(qev_recipe_web_dav1d source obj prefix)
  find_program(QEV_MESON meson REQUIRED)
  file(WRITE ${obj}/cross.txt "[binaries]\nc = '${CMAKE_C_COMPILER}'\ncpp = '${CMAKE_CXX_COMPILER}'\n"
    "ar = '${CMAKE_AR}'\nranlib = '${CMAKE_RANLIB}'\nstrip = 'true'\n\n"
    "[host_machine]\nsystem = 'emscripten'\ncpu_family = 'wasm32'\ncpu = 'wasm32'\n"
    "endian = 'little'\n")
  qev_build_step(${obj} configure.log ${QEV_MESON} setup ${obj}/build ${source}
    --cross-file ${obj}/cross.txt --buildtype=release --default-library=static --prefix=${prefix}
    --libdir=lib -Denable_asm=false -Denable_tools=false -Denable_tests=false -Dbitdepths=8,16
    -Dlogging=false)
  qev_build_step(${obj} build.log ${QEV_MESON} compile -C ${obj}/build -j ${QEV_DEBIAN_BUILD_JOBS})
  qev_build_step(${obj} install.log ${QEV_MESON} install -C ${obj}/build)
endfunction()

# libheif's library with the decoders Debian's has built in, HEVC through
# libde265 and AV1 through dav1d, both from prefix, and nothing else: no
# encoders, no plugins loaded, no programs, no threads, no zlib.
function(qev_recipe_web_libheif source obj prefix)
  qev_cmake_build(${source} ${obj} -DCMAKE_INSTALL_PREFIX=${prefix} -DCMAKE_INSTALL_LIBDIR=lib
    -DBUILD_SHARED_LIBS=OFF -DENABLE_PLUGIN_LOADING=OFF -DWITH_EXAMPLES=OFF -DWITH_GDK_PIXBUF=OFF
    -DWITH_X265=OFF -DWITH_AOM_ENCODER=OFF -DWITH_AOM_DECODER=OFF -DWITH_SvtEnc=OFF
    -DWITH_RAV1E=OFF -DWITH_DEFLATE_HEADER_COMPRESSION=OFF -DENABLE_MULTITHREADING_SUPPORT=OFF
    -DENABLE_PARALLEL_TILE_DECODING=OFF -DWITH_LIBDE265=ON -DLIBDE265_INCLUDE_DIR=${prefix}/include
    -DLIBDE265_LIBRARY=${prefix}/lib/libde265.a -DWITH_DAV1D=ON
    -DDAV1D_INCLUDE_DIR=${prefix}/include -DDAV1D_LIBRARY=${prefix}/lib/libdav1d.a)
  qev_build_step(${obj} install.log ${CMAKE_COMMAND} --install ${obj})
endfunction()

# Each (package, the library's file, its licence files), libheif last.
set(QEV_HEIF_PATCHES_libheif
  ${PROJECT_SOURCE_DIR}/cmake/webpatches/libheif-emscripten-whole-decoding.patch)
set(QEV_HEIF_LIBRARIES "")
foreach(entry "libde265;libde265.a;COPYING" "dav1d;libdav1d.a;COPYING" "libheif;libheif.a;COPYING")
  list(POP_FRONT entry package file)
  qev_debian_version(${QEV_DECODER_LIST} ${package} version)
  qev_debian_build(${package} PACKAGE ${package} VERSION ${version} PREFIX ${QEV_WEB_PREFIX}
    SOURCES ${QEV_DEBIAN_SOURCES} RECIPE qev_recipe_web_${package}
    PATCHES ${QEV_HEIF_PATCHES_${package}} LICENCES ${entry})
  add_library(qev_web_${package} STATIC IMPORTED GLOBAL)
  set_target_properties(qev_web_${package} PROPERTIES IMPORTED_LOCATION ${QEV_WEB_PREFIX}/lib/${file}
    INTERFACE_INCLUDE_DIRECTORIES ${QEV_WEB_PREFIX}/include)
  list(PREPEND QEV_HEIF_LIBRARIES qev_web_${package})
endforeach()
