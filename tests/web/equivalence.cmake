# The kernels against the plain pass as WebAssembly SIMD, in Node.js: the
# native equivalence suite, built by Emscripten with GoogleTest from the
# source Debian's libgtest-dev ships.
set(QEV_GTEST_SOURCE /usr/src/googletest/googletest)
if(NOT EXISTS ${QEV_GTEST_SOURCE}/CMakeLists.txt)
  message(STATUS "The WebAssembly equivalence suite is left out: it needs ${QEV_GTEST_SOURCE}")
  return()
endif()
set(gtest_disable_pthreads ON CACHE BOOL "No threads in the WebAssembly suite" FORCE)
add_subdirectory(${QEV_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
add_executable(shade_equivalence_wasm ${PROJECT_SOURCE_DIR}/tests/shade_equivalence_test.cpp)
target_link_libraries(shade_equivalence_wasm PRIVATE qev_testkit qev_defaultpicture gtest_main)
# One file (Node.js's fetch cannot load a .wasm beside it by its path).
target_link_options(shade_equivalence_wasm PRIVATE -sENVIRONMENT=node -sALLOW_MEMORY_GROWTH=1 -sSINGLE_FILE=1)
set_target_properties(shade_equivalence_wasm PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
add_test(NAME shade_equivalence_wasm
  COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${CMAKE_BINARY_DIR}/shade_equivalence_wasm.js)
set_tests_properties(shade_equivalence_wasm PROPERTIES TIMEOUT 900)
