# zlib and libpng for the page, compiled by Emscripten from Debian's source
# packages, which scripts/debian-source.sh fetches into the web build's
# folder when they are missing: a visitor's PNG is then read by the picture
# tool's own reader with the libpng the tool is built with (the version the
# Windows build names for it too), 16-bit samples scaled as at home. Defines
# qev_web_png.
set(QEV_DEBIAN_SOURCES ${CMAKE_BINARY_DIR}/debian-sources)
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/windows/decoder-sources.txt QEV_PNG_PACKAGE
  REGEX "^libpng1.6 ")
string(REPLACE " " ";" QEV_PNG_PACKAGE "${QEV_PNG_PACKAGE}")
# Debian 12's zlib (the Windows build takes Debian's MinGW package instead).
set(QEV_ZLIB_PACKAGE zlib 1:1.2.13.dfsg-1)

# Leaves the unpacked source of package at version in
# QEV_DEBIAN_SOURCES/<name>/source, fetched unless it is there already.
function(qev_debian_source name package version)
  set(dir ${QEV_DEBIAN_SOURCES}/${name})
  set(fetched "")
  if(EXISTS ${dir}/source.version)
    file(STRINGS ${dir}/source.version fetched)
  endif()
  if(NOT fetched STREQUAL version)
    message(STATUS "Fetching Debian's source package ${package} ${version}")
    file(REMOVE ${dir}/source.version)
    execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/debian-source.sh ${package} ${version}
      ${dir} RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "Debian's source package ${package} ${version} could not be fetched "
                          "(see above)")
    endif()
    file(WRITE ${dir}/source.version "${version}\n")
  endif()
  message(STATUS "The page's ${name}: Debian's ${package} ${version}")
endfunction()

qev_debian_source(zlib ${QEV_ZLIB_PACKAGE})
qev_debian_source(libpng ${QEV_PNG_PACKAGE})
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
