# The web page qev_demo.html (with its .js, .wasm and the picture as .data),
# from the same sources as the two programs, through Emscripten and its own
# SDL 1.2. Asyncify lets main keep its one loop: it gives the browser control
# back once a frame (src/shell/framewait_web.cpp). The picture is made by the
# native build's qev_heightmap and preloaded as qev.pcx; a visitor's own
# picture is converted in the page by the picture tool's own conversion
# (web/convertpicture.cpp).
set(QEV_PICTURE "" CACHE FILEPATH "The height map the page preloads as qev.pcx")
if(NOT EXISTS "${QEV_PICTURE}")
  message(FATAL_ERROR "QEV_PICTURE must name the picture to preload (build/share/qev/qev.pcx)")
endif()
find_path(QEV_WEB_SDL_HEADERS SDL.h PATH_SUFFIXES SDL REQUIRED)

# The SSE2 kernel, through Emscripten's SSE2 headers on WebAssembly SIMD.
target_compile_options(qev_render PRIVATE -msimd128 -msse2)

# The conversion of a visitor's picture: the launcher's check for a picture
# the demo shows as it is, the tool's readers of PNG (with
# libpng and zlib built from Debian's sources, web/decoders.cmake), BMP, PGM
# and PCX, its grey conversion and scaling, with stb's scaler built from
# Debian's header (natively the tool links Debian's libstb), and the PCX
# encoder. JPEG, GIF and WebP the browser decodes.
include(${PROJECT_SOURCE_DIR}/web/decoders.cmake)
find_path(QEV_STB_HEADERS stb_image_resize.h PATHS /usr/include/stb NO_CMAKE_FIND_ROOT_PATH
  REQUIRED)
set(QEV_TOOL ${PROJECT_SOURCE_DIR}/tools/heightmap)
add_library(qev_webpicture STATIC ${PROJECT_SOURCE_DIR}/web/convertpicture.cpp
  ${PROJECT_SOURCE_DIR}/web/readbybrowser.cpp ${PROJECT_SOURCE_DIR}/web/stbresize.cpp
  ${QEV_TOOL}/heightconvert.cpp ${QEV_TOOL}/rgbagrey.cpp ${QEV_TOOL}/imageread.cpp
  ${QEV_TOOL}/readpng.cpp ${QEV_TOOL}/readbmp.cpp ${QEV_TOOL}/readpgm.cpp ${QEV_TOOL}/readpcx.cpp
  ${PROJECT_SOURCE_DIR}/tools/common/demopicture.cpp)
target_include_directories(qev_webpicture PRIVATE ${QEV_TOOL} ${QEV_STB_HEADERS})
target_include_directories(qev_webpicture PRIVATE ${PROJECT_SOURCE_DIR}/tools/common)
target_link_libraries(qev_webpicture PRIVATE qev_render qev_pcxreader qev_pcxwriter qev_web_png)

add_executable(qev_demo main800x600.cpp unseendriver.cpp
  framewait_web.cpp startupfailure_silent.cpp)
target_include_directories(qev_demo PRIVATE ${QEV_WEB_SDL_HEADERS})
target_link_libraries(qev_demo PRIVATE qev_render qev_pcxreader
  -Wl,--whole-archive qev_webpicture -Wl,--no-whole-archive)
set_target_properties(qev_demo PROPERTIES SUFFIX .html)
# main keeps the light map and the ramps (257 KB) in automatic storage, on
# the stack in linear memory: 1 MB holds them with room to spare, whatever
# Emscripten's own default.
target_link_options(qev_demo PRIVATE -sASYNCIFY -sEXPORTED_RUNTIME_METHODS=ccall,UTF8ToString
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free
  -sALLOW_MEMORY_GROWTH=1 -sTOTAL_STACK=1048576
  -sMINIFY_HTML=0 --shell-file ${PROJECT_SOURCE_DIR}/web/shell.html
  --preload-file ${QEV_PICTURE}@qev.pcx)
set_property(TARGET qev_demo APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/web/shell.html
  ${QEV_PICTURE})
