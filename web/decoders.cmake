# zlib and libpng for the page, compiled by Emscripten from Debian's source
# packages, which scripts/fetch-debian-source.sh fetches into the web build's
# folder when they are missing: a visitor's PNG is then read by the picture
# tool's own reader with the library the tool links natively, 16-bit samples
# scaled as at home. Defines qev_web_png.
set(QEV_DEBIAN_SOURCES ${CMAKE_BINARY_DIR}/debian-sources)

# Leaves the unpacked source of package in QEV_DEBIAN_SOURCES/<name>/source.
function(qev_debian_source package name)
  set(dir ${QEV_DEBIAN_SOURCES}/${name})
  if(NOT EXISTS ${dir}/source.version)
    message(STATUS "Fetching Debian's source package ${package}")
    execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch-debian-source.sh ${package} - ${dir}
      RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "Debian's source package ${package} could not be fetched (see above)")
    endif()
  endif()
  file(STRINGS ${dir}/source.version version)
  message(STATUS "The page's ${name}: Debian's ${package} ${version}")
endfunction()

qev_debian_source(zlib zlib)
qev_debian_source(libpng1.6 libpng)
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
