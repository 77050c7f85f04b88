# The Windows toolchain with MinGW-w64's POSIX thread model, whose C++
# library has std::mutex (the win32 model's does not): for the libraries
# that need it, libde265 and libheif, built as DLLs with that C++ library
# and winpthreads linked into each (and not exported), so that they need no
# DLL of MinGW's.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--exclude-libs,ALL")
# QEV_DLL_DEF: a file the linker writes the DLL's exports into.
if(QEV_DLL_DEF)
  string(APPEND CMAKE_SHARED_LINKER_FLAGS_INIT " -Wl,--output-def,${QEV_DLL_DEF}")
endif()
