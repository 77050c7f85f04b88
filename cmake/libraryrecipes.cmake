# How each of the picture tool's libraries is built from its Debian source
# package, for Windows and for the page alike (qev_debian_build's recipes,
# called as recipe(source obj prefix)): each with the options of Debian's
# own package where they decide what is decoded, so that every build reads a
# picture as the Linux tool does.

# libjpeg-turbo with the libjpeg 6b interface and arithmetic coding, as
# Debian's libjpeg62-turbo. No SIMD: its C code gives the same pixels.
function(qev_recipe_libjpeg_turbo source obj prefix)
  set(sizes "")
  if(EMSCRIPTEN)
    # CMake's check of a type's size cannot read Emscripten's objects.
    set(sizes -DHAVE_SIZE_T=TRUE -DSIZE_T=4 -DHAVE_UNSIGNED_LONG=TRUE -DUNSIGNED_LONG=4)
  endif()
  qev_cmake_build(${source} ${obj} ${sizes} -DCMAKE_INSTALL_PREFIX=${prefix} -DENABLE_SHARED=OFF
    -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF TARGETS jpeg-static)
  file(COPY ${obj}/libjpeg.a DESTINATION ${prefix}/lib)
  file(COPY ${obj}/jconfig.h ${source}/jerror.h ${source}/jmorecfg.h ${source}/jpeglib.h
    DESTINATION ${prefix}/include)
endfunction()

# libwebp's libraries (the decoder alone, the whole of it, demux and mux)
# without its programs; the programs decode in one thread.
function(qev_recipe_libwebp source obj prefix)
  qev_cmake_build(${source} ${obj} -DCMAKE_INSTALL_PREFIX=${prefix} -DCMAKE_INSTALL_LIBDIR=lib
    -DBUILD_SHARED_LIBS=OFF -DWEBP_USE_THREAD=OFF -DWEBP_BUILD_ANIM_UTILS=OFF
    -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF
    -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF
    -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF -DWEBP_BUILD_WEBP_JS=OFF)
  qev_build_step(${obj} install.log ${CMAKE_COMMAND} --install ${obj})
endfunction()

# giflib's library, the files of its Makefile's, by cmake/giflib.
function(qev_recipe_giflib source obj prefix)
  qev_cmake_build(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/giflib ${obj} -DCMAKE_INSTALL_PREFIX=${prefix}
    -DQEV_GIFLIB_SOURCE=${source})
  qev_build_step(${obj} install.log ${CMAKE_COMMAND} --install ${obj})
endfunction()

# stb's writer, scaler and reader, each header's implementation compiled as
# Debian's package compiles it, by cmake/libstb.
function(qev_recipe_libstb source obj prefix)
  qev_cmake_build(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/libstb ${obj} -DCMAKE_INSTALL_PREFIX=${prefix}
    -DQEV_STB_SOURCE=${source})
  qev_build_step(${obj} install.log ${CMAKE_COMMAND} --install ${obj})
endfunction()
