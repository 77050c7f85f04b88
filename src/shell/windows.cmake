# The Windows console program qev_demo, from the same sources as the Linux
# one, with the start-up failure dialogs. SDL 1.2 for Windows comes from
# QEV_SDL_WINDOWS_DIR (include/SDL/*.h, lib/libSDL.dll.a, lib/libSDLmain.a);
# without it, the program is linked with the project's stand-ins for SDL.dll
# and SDL's start-up module, which serve its tests under Wine.
set(QEV_SDL_WINDOWS_DIR "" CACHE PATH "SDL 1.2 for Windows (MinGW development files)")

if(QEV_SDL_WINDOWS_DIR)
  add_library(qev_sdl INTERFACE)
  target_include_directories(qev_sdl INTERFACE ${QEV_SDL_WINDOWS_DIR}/include/SDL)
  # The start-up module first: it calls SDL_main, which the program defines.
  target_link_libraries(qev_sdl INTERFACE mingw32 ${QEV_SDL_WINDOWS_DIR}/lib/libSDLmain.a
    ${QEV_SDL_WINDOWS_DIR}/lib/libSDL.dll.a)
else()
  # The SDL 1.2 headers of this machine describe the same interface.
  find_path(QEV_SDL_HEADERS SDL.h PATHS /usr/include/SDL NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  add_library(SDL SHARED ${PROJECT_SOURCE_DIR}/tests/windows/sdl_standin.c)
  target_include_directories(SDL PUBLIC ${QEV_SDL_HEADERS})
  set_target_properties(SDL PROPERTIES PREFIX "" OUTPUT_NAME SDL)
  target_compile_definitions(SDL PRIVATE BUILD_SDL)
  add_library(qev_sdlmain_standin STATIC ${PROJECT_SOURCE_DIR}/tests/windows/sdlmain_standin.c)
  target_link_libraries(qev_sdlmain_standin PUBLIC SDL)
  add_library(qev_sdl INTERFACE)
  target_link_libraries(qev_sdl INTERFACE qev_sdlmain_standin SDL)

  # The tests' helper that finds, reads and dismisses a message box.
  add_executable(dialogprobe ${PROJECT_SOURCE_DIR}/tests/windows/dialogprobe.c)
  target_link_libraries(dialogprobe PRIVATE user32)
endif()

# Windows keeps the stack 16-byte aligned, and GCC may spill 32-byte AVX2
# values to it with aligned moves: the assembler makes every such move an
# unaligned one, which costs nothing on aligned data.
target_compile_options(qev_render PRIVATE -Wa,-muse-unaligned-vector-move)

add_executable(qev_demo main800x600.cpp unseendriver.cpp
  framewait_none.cpp startupfailure_windows.cpp)
target_link_libraries(qev_demo PRIVATE qev_render qev_pcxreader qev_sdl user32)
# A console program; the runtime goes in statically, so the program needs no
# DLL but SDL.dll beside it.
target_link_options(qev_demo PRIVATE -mconsole -static-libgcc -static-libstdc++)
