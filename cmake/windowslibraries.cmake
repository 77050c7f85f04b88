# The Windows build's libraries, built at configure time from Debian's
# source packages into QEV_WINDOWS_PREFIX, where the toolchain file finds
# them beside MinGW's own: SDL 1.2 with the project's patches
# (packaging/windows/sdl-source.txt, packaging/windows/*.patch), and the
# picture tool's decoders and stb as static libraries at the versions of
# Debian 12's Linux packages the Linux tool is built with
# (packaging/windows/decoder-sources.txt; libpng1.6's latest fix is
# published in the security suite without its source, so the one before it,
# in the main archive, is named). zlib is Debian's own MinGW build
# (libz-mingw-w64-dev). A library the prefix already holds, from the same
# package, version and patches, is not built again; the sources are
# unpacked in QEV_WINDOWS_PREFIX/src/.
include(${CMAKE_CURRENT_LIST_DIR}/debiansource.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/libraryrecipes.cmake)
if(NOT QEV_WINDOWS_PREFIX)
  message(FATAL_ERROR "QEV_WINDOWS_PREFIX must name the folder the Windows libraries are built "
                      "in (the windows preset names build-windows-deps/)")
endif()
set(QEV_WINDOWS_LISTS ${PROJECT_SOURCE_DIR}/packaging/windows)
get_filename_component(QEV_WINDOWS_HOST ${CMAKE_C_COMPILER} NAME)
string(REGEX REPLACE "-gcc$" "" QEV_WINDOWS_HOST ${QEV_WINDOWS_HOST})
find_program(QEV_MAKE make REQUIRED)
find_program(QEV_STRIP ${QEV_WINDOWS_HOST}-strip REQUIRED)
foreach(file lib/libz.a include/zlib.h)
  if(NOT EXISTS /usr/${QEV_WINDOWS_HOST}/${file})
    message(FATAL_ERROR "No zlib for MinGW-w64 (/usr/${QEV_WINDOWS_HOST}/${file}): install "
                        "libz-mingw-w64-dev (scripts/install-deps.sh --windows)")
  endif()
endforeach()

# SDL.dll, its import library and the start-up module, stripped of its
# symbol table. GDI (windib) is SDL's first video driver on Windows. No
# stdio redirection: a console program's output stays on its console.
function(qev_recipe_libsdl1_2 source obj prefix)
  qev_build_step(${obj} configure.log ${source}/configure --host=${QEV_WINDOWS_HOST}
    --prefix=${prefix} --disable-static --disable-stdio-redirect)
  qev_build_step(${obj} make.log ${QEV_MAKE} -j ${QEV_DEBIAN_BUILD_JOBS})
  qev_build_step(${obj} install.log ${QEV_MAKE} install)
  qev_build_step(${obj} strip.log ${QEV_STRIP} --strip-all ${prefix}/bin/SDL.dll)
endfunction()

# libpng alone (not its programs), static, with Debian's configuration.
function(qev_recipe_libpng1_6 source obj prefix)
  qev_build_step(${obj} configure.log ${source}/configure --host=${QEV_WINDOWS_HOST}
    --prefix=${prefix} --disable-shared --enable-static CPPFLAGS=-I/usr/${QEV_WINDOWS_HOST}/include
    CFLAGS=-O2)
  qev_build_step(${obj} make.log ${QEV_MAKE} -j ${QEV_DEBIAN_BUILD_JOBS} libpng16.la)
  qev_build_step(${obj} install.log ${QEV_MAKE} install-libLTLIBRARIES
    install-nodist_pkgincludeHEADERS install-pkgincludeHEADERS install-binSCRIPTS
    install-pkgconfigDATA install-header-links install-library-links)
endfunction()

# HEIC and AVIF: libheif with libde265 (HEVC) and dav1d (AV1), as DLLs
# beside the programs (libheif and libde265 are LGPL), at the versions of
# Debian 12's packages the Linux tool uses (packaging/windows/decoder-sources.txt).
# libde265 and libheif need the POSIX thread model's C++ library
# (cmake/mingw-w64-x86_64-posix.cmake); dav1d is C.
function(qev_recipe_libde265 source obj prefix)
  set(CMAKE_TOOLCHAIN_FILE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/mingw-w64-x86_64-posix.cmake)
  qev_cmake_build(${source} ${obj} -DCMAKE_INSTALL_PREFIX=${prefix} -DQEV_WINDOWS_PREFIX=${prefix}
    -DBUILD_SHARED_LIBS=ON -DENABLE_SDL=OFF -DENABLE_DECODER=OFF -DENABLE_ENCODER=OFF)
  qev_build_step(${obj} install.log ${CMAKE_COMMAND} --install ${obj})
  qev_build_step(${obj} strip.log ${QEV_STRIP} --strip-all ${prefix}/bin/libde265.dll)
endfunction()

# dav1d's library, without its tools, by meson (with its assembly, through
# nasm, as Debian builds it; AV1 decoding is exact either way).
function(qev_recipe_dav1d source obj prefix)
  find_program(QEV_MESON meson REQUIRED)
  set(cross ${obj}/mingw-w64.ini)
  file(WRITE ${cross} "[binaries]\nc = '${QEV_WINDOWS_HOST}-gcc'\nar = '${QEV_WINDOWS_HOST}-ar'\n"
    "strip = '${QEV_WINDOWS_HOST}-strip'\nwindres = '${QEV_WINDOWS_HOST}-windres'\n"
    "[host_machine]\nsystem = 'windows'\ncpu_family = 'x86_64'\ncpu = 'x86_64'\n"
    "endian = 'little'\n")
  qev_build_step(${obj} configure.log ${QEV_MESON} setup ${obj}/build ${source} --cross-file ${cross}
    --prefix ${prefix} --libdir lib --buildtype release -Ddefault_library=shared
    -Denable_tools=false -Denable_tests=false -Dc_link_args=-static-libgcc)
  qev_build_step(${obj} build.log ${QEV_MESON} compile -C ${obj}/build -j ${QEV_DEBIAN_BUILD_JOBS})
  qev_build_step(${obj} install.log ${QEV_MESON} install -C ${obj}/build)
  qev_build_step(${obj} strip.log ${QEV_STRIP} --strip-all ${prefix}/bin/libdav1d.dll)
endfunction()

# libheif's library with its built-in libde265 and dav1d decoders, no
# encoders, examples nor plugin loading; and a delay-load import library,
# so that a program loads it only when it reads a HEIF file (from its own
# folder, by its full path: a folder whose name holds a ';' splits the
# loader's search path, and a program that imported it outright would not
# start there at all).
function(qev_recipe_libheif source obj prefix)
  set(CMAKE_TOOLCHAIN_FILE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/mingw-w64-x86_64-posix.cmake)
  find_program(QEV_DLLTOOL ${QEV_WINDOWS_HOST}-dlltool REQUIRED)
  qev_cmake_build(${source} ${obj} -DCMAKE_INSTALL_PREFIX=${prefix} -DQEV_WINDOWS_PREFIX=${prefix}
    -DQEV_DLL_DEF=${obj}/libheif.def
    -DBUILD_SHARED_LIBS=ON -DWITH_EXAMPLES=OFF -DENABLE_PLUGIN_LOADING=OFF -DWITH_LIBDE265=ON
    -DWITH_DAV1D=ON -DWITH_AOM_DECODER=OFF -DWITH_AOM_ENCODER=OFF -DWITH_X265=OFF
    -DWITH_RAV1E=OFF -DWITH_SvtEnc=OFF -DWITH_GDK_PIXBUF=OFF -DWITH_FUZZERS=OFF
    -DCMAKE_DISABLE_FIND_PACKAGE_Doxygen=ON)
  qev_build_step(${obj} install.log ${CMAKE_COMMAND} --install ${obj})
  qev_build_step(${obj} strip.log ${QEV_STRIP} --strip-all ${prefix}/bin/libheif.dll)
  qev_build_step(${obj} delaylib.log ${QEV_DLLTOOL} --input-def ${obj}/libheif.def
    --dllname libheif.dll --output-delaylib ${prefix}/lib/libheif.delay.a)
endfunction()

foreach(entry "libde265;libde265;COPYING" "dav1d;dav1d;COPYING" "libheif;libheif;COPYING")
  list(POP_FRONT entry package name)
  qev_debian_version(${QEV_WINDOWS_LISTS}/decoder-sources.txt ${package} version)
  qev_debian_build(${name} PACKAGE ${package} VERSION ${version} PREFIX ${QEV_WINDOWS_PREFIX}
    SOURCES ${QEV_WINDOWS_PREFIX}/src RECIPE qev_recipe_${package} LICENCES ${entry})
endforeach()

# Off, the prefix's own SDL 1.2 is taken as it is.
option(QEV_WINDOWS_BUILD_SDL "Build SDL 1.2 from Debian's source into QEV_WINDOWS_PREFIX" ON)
if(QEV_WINDOWS_BUILD_SDL)
  file(GLOB QEV_SDL_PATCHES ${QEV_WINDOWS_LISTS}/*.patch)
  qev_debian_version(${QEV_WINDOWS_LISTS}/sdl-source.txt libsdl1.2 QEV_SDL_VERSION)
  qev_debian_build(SDL PACKAGE libsdl1.2 VERSION ${QEV_SDL_VERSION} PREFIX ${QEV_WINDOWS_PREFIX}
    SOURCES ${QEV_WINDOWS_PREFIX}/src RECIPE qev_recipe_libsdl1_2 PATCHES ${QEV_SDL_PATCHES}
    LICENCES COPYING)
endif()
# Each decoder's package, the folder of its licences and the licence files.
foreach(entry "libpng1.6;libpng;LICENSE" "libjpeg-turbo;libjpeg-turbo;LICENSE.md;README.ijg"
    "giflib;giflib;COPYING" "libstb;stb;LICENSE" "libwebp;libwebp;COPYING;PATENTS")
  list(POP_FRONT entry package name)
  qev_debian_version(${QEV_WINDOWS_LISTS}/decoder-sources.txt ${package} version)
  string(REGEX REPLACE "[-.]" "_" recipe ${package})
  qev_debian_build(${name} PACKAGE ${package} VERSION ${version} PREFIX ${QEV_WINDOWS_PREFIX}
    SOURCES ${QEV_WINDOWS_PREFIX}/src RECIPE qev_recipe_${recipe} LICENCES ${entry})
endforeach()
