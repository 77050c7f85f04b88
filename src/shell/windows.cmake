# The Windows console program qev_demo, from the same sources as the Linux
# one, with the start-up failure dialogs, linked with SDL 1.2 for Windows
# from QEV_SDL_WINDOWS_DIR (include/SDL/*.h, lib/libSDL.dll.a,
# lib/libSDLmain.a): `make windows` builds one from Debian's source.
set(QEV_SDL_WINDOWS_DIR "" CACHE PATH "SDL 1.2 for Windows (MinGW development files)")
if(NOT EXISTS "${QEV_SDL_WINDOWS_DIR}/lib/libSDLmain.a")
  message(FATAL_ERROR "QEV_SDL_WINDOWS_DIR must name SDL 1.2 for Windows (include/SDL, "
                      "lib/libSDL.dll.a, lib/libSDLmain.a); `make windows` builds one")
endif()
add_library(qev_sdl INTERFACE)
target_include_directories(qev_sdl INTERFACE ${QEV_SDL_WINDOWS_DIR}/include/SDL)
# The start-up module first: it calls SDL_main, which the program defines.
target_link_libraries(qev_sdl INTERFACE mingw32 ${QEV_SDL_WINDOWS_DIR}/lib/libSDLmain.a
  ${QEV_SDL_WINDOWS_DIR}/lib/libSDL.dll.a)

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
