# With MinGW-w64 on this machine, the Linux build also cross-builds the
# Windows program qev_demo.exe (and its test stand-ins) into
# windows/ of the build folder, for the tests that run it under Wine.
find_program(QEV_MINGW_CXX x86_64-w64-mingw32-g++)
option(QEV_WINDOWS "Cross-build the Windows program with MinGW-w64" ON)
set(QEV_WINDOWS_BUILD "")
if(QEV_WINDOWS AND QEV_MINGW_CXX AND NOT QEV_SANITIZE AND NOT QEV_FUZZ)
  include(ExternalProject)
  set(QEV_WINDOWS_BUILD ${CMAKE_BINARY_DIR}/windows)
  ExternalProject_Add(qev_windows
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${QEV_WINDOWS_BUILD}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
               -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
endif()
