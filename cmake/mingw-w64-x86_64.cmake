# Cross-builds for Windows (64-bit, win32 threads) on Linux with MinGW-w64.
# Libraries built for Windows from Debian's source at configure time (SDL
# 1.2 and the decoders: cmake/windowslibraries.cmake) are found in
# QEV_WINDOWS_PREFIX beside MinGW's own. What the build and its tests run
# of its own runs under Wine (cmake/wine-run.sh). cmake --preset windows, or
# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DQEV_WINDOWS_PREFIX=DIR ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${QEV_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
