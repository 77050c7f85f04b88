# With MinGW-w64 on this machine, the target `windows` (`make windows`)
# cross-builds the Windows program qev_demo.exe (and its test stand-ins) into
# windows/ of the build folder, for the tests that run it under Wine. It is
# built when asked, not with the rest of the Linux tree.
find_program(QEV_MINGW_CXX x86_64-w64-mingw32-g++)
set(QEV_WINDOWS_BUILD "")
if(QEV_MINGW_CXX AND NOT QEV_SANITIZE AND NOT QEV_FUZZ)
  include(ExternalProject)
  set(QEV_WINDOWS_BUILD ${CMAKE_BINARY_DIR}/windows)
  ExternalProject_Add(windows
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${QEV_WINDOWS_BUILD}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
               -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    EXCLUDE_FROM_ALL ON)
else()
  add_custom_target(windows
    COMMAND ${CMAKE_COMMAND} -E echo "No Windows build: it needs MinGW-w64 and a normal build")
endif()
