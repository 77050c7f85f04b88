# Libraries from Debian's source packages, fetched, unpacked and built at
# configure time (scripts/debian-source.sh fetches and checks them): a
# package's source, and a prefix that holds a package built by a recipe and
# is reused while its package, version and patches stay the same.

set(QEV_DEBIAN_SOURCE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/../scripts/debian-source.sh)
# How many compilers a library's build runs at once.
set(QEV_DEBIAN_BUILD_JOBS 6 CACHE STRING "Parallel jobs of the builds of Debian's source packages")

# Sets var to the version of package that list names (a line "PACKAGE
# VERSION" each).
function(qev_debian_version list package var)
  file(STRINGS ${list} line REGEX "^${package} ")
  if(NOT line)
    message(FATAL_ERROR "${list} names no version of ${package}")
  endif()
  string(REPLACE " " ";" line "${line}")
  list(GET line 1 version)
  set(${var} ${version} PARENT_SCOPE)
endfunction()

# Sets var to what a build of package at version with the patches after it
# is made from: the package, its version and one hash of the patches.
function(qev_debian_stamp var package version)
  set(hashes "")
  foreach(patch IN LISTS ARGN)
    file(SHA256 ${patch} hash)
    string(APPEND hashes "${hash}\n")
  endforeach()
  string(SHA256 hash "${hashes}")
  set(${var} "${package} ${version} ${hash}" PARENT_SCOPE)
endfunction()

# Leaves the unpacked source of package at version, with the patches after
# it applied, in dir/source; fetched and unpacked unless it is there already.
function(qev_debian_source dir package version)
  qev_debian_stamp(stamp ${package} ${version} ${ARGN})
  set(fetched "")
  if(EXISTS ${dir}/source.stamp)
    file(STRINGS ${dir}/source.stamp fetched)
  endif()
  if(NOT fetched STREQUAL stamp)
    message(STATUS "Fetching Debian's source package ${package} ${version}")
    file(REMOVE ${dir}/source.stamp)
    execute_process(COMMAND ${QEV_DEBIAN_SOURCE_SCRIPT} ${package} ${version} ${dir} ${ARGN}
      RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "Debian's source package ${package} ${version} could not be fetched "
                          "(see above)")
    endif()
    file(WRITE ${dir}/source.stamp "${stamp}\n")
  endif()
endfunction()

# Runs one step of a library's build in dir, its output in dir/log, and
# shows the end of that log when it fails.
function(qev_build_step dir log)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${dir} OUTPUT_FILE ${dir}/${log}
    ERROR_FILE ${dir}/${log} RESULT_VARIABLE failed)
  if(failed)
    file(STRINGS ${dir}/${log} lines)
    list(LENGTH lines count)
    math(EXPR first "${count} - 30")
    if(first LESS 0)
      set(first 0)
    endif()
    list(SUBLIST lines ${first} -1 lines)
    list(JOIN lines "\n" lines)
    message(FATAL_ERROR "${lines}\n${ARGN}: failed (${dir}/${log})")
  endif()
endfunction()

# Configures and builds the CMake project in source, in obj, with this
# build's compilers (its toolchain file) and the arguments after it (cache
# settings, then TARGETS and the targets to build, all when none).
function(qev_cmake_build source obj)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "TARGETS")
  set(toolchain "")
  if(CMAKE_TOOLCHAIN_FILE)
    set(toolchain -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE})
  endif()
  qev_build_step(${obj} configure.log ${CMAKE_COMMAND} -S ${source} -B ${obj} -G ${CMAKE_GENERATOR}
    -DCMAKE_MAKE_PROGRAM=${CMAKE_MAKE_PROGRAM} ${toolchain} -DCMAKE_BUILD_TYPE=Release
    -DBUILD_TESTING=OFF ${arg_UNPARSED_ARGUMENTS})
  set(targets "")
  if(arg_TARGETS)
    set(targets --target ${arg_TARGETS})
  endif()
  qev_build_step(${obj} build.log ${CMAKE_COMMAND} --build ${obj} -j ${QEV_DEBIAN_BUILD_JOBS}
    ${targets})
endfunction()

# qev_debian_build(NAME PACKAGE package VERSION version PREFIX prefix
#                  SOURCES dir RECIPE function [PATCHES patch...]
#                  [LICENCES file...])
# Builds Debian's package at version, with the patches, into prefix, unless
# prefix already holds that very build (prefix/share/doc/NAME/built-from):
# its source is fetched into SOURCES/NAME/source, and the recipe is called
# as function(source obj prefix), obj an empty folder for the build. Then
# the licence files, named from the source's top, go in
# prefix/share/doc/NAME/.
function(qev_debian_build name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PACKAGE;VERSION;PREFIX;SOURCES;RECIPE"
    "PATCHES;LICENCES")
  qev_debian_stamp(stamp ${arg_PACKAGE} ${arg_VERSION} ${arg_PATCHES})
  set(doc ${arg_PREFIX}/share/doc/${name})
  # Two configures sharing one prefix build each library once.
  file(MAKE_DIRECTORY ${arg_PREFIX})
  file(LOCK ${arg_PREFIX}/.lock GUARD FUNCTION)
  set(built "")
  if(EXISTS ${doc}/built-from)
    file(STRINGS ${doc}/built-from built)
  endif()
  if(built STREQUAL stamp)
    message(STATUS "${name}: Debian's ${arg_PACKAGE} ${arg_VERSION}, built in ${arg_PREFIX}")
    return()
  endif()
  file(REMOVE ${doc}/built-from)
  set(dir ${arg_SOURCES}/${name})
  qev_debian_source(${dir} ${arg_PACKAGE} ${arg_VERSION} ${arg_PATCHES})
  file(REMOVE_RECURSE ${dir}/obj)
  file(MAKE_DIRECTORY ${dir}/obj)
  message(STATUS "Building ${name} from Debian's ${arg_PACKAGE} ${arg_VERSION} into ${arg_PREFIX}")
  cmake_language(CALL ${arg_RECIPE} ${dir}/source ${dir}/obj ${arg_PREFIX})
  file(MAKE_DIRECTORY ${doc})
  foreach(licence IN LISTS arg_LICENCES)
    file(COPY ${dir}/source/${licence} DESTINATION ${doc})
  endforeach()
  file(WRITE ${doc}/built-from "${stamp}\n")
endfunction()
