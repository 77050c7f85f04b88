# Packs the Windows download, ZIP: one folder, qev_demo-windows, with the
# three programs from PROGRAMS, SDL.dll from SDL (SDL/install/bin, its debug
# sections stripped), the default picture PICTURE, README, and the licences:
# the project's (SOURCE), SDL's and the decoders' from their Debian source
# (SDL/source, DEPS/PACKAGE/source), zlib's from Debian's MinGW package; and
# SDL's start-up module's patch. Staged in STAGE.
# usage: cmake -DPROGRAMS=... -DSDL=... -DDEPS=... -DPICTURE=... -DREADME=...
#              -DSOURCE=... -DSTAGE=... -DZIP=... -P pack.cmake
set(folder ${STAGE}/qev_demo-windows)
file(REMOVE_RECURSE ${folder})
file(MAKE_DIRECTORY ${folder})

foreach(program qev_demo.exe qev-demo.exe qev_heightmap.exe)
  file(COPY ${PROGRAMS}/${program} DESTINATION ${folder})
endforeach()
execute_process(COMMAND x86_64-w64-mingw32-strip --strip-debug -o ${folder}/SDL.dll
                        ${SDL}/install/bin/SDL.dll
                COMMAND_ERROR_IS_FATAL ANY)
file(COPY ${PICTURE} ${README} ${SOURCE}/packaging/windows/sdlmain-exit-status.patch
     DESTINATION ${folder})

# Each licence under the name the README gives it.
set(licences
  ${SOURCE}/LICENSE LICENSE.txt
  ${SDL}/source/COPYING SDL-COPYING.txt
  ${DEPS}/libpng1.6/source/LICENSE libpng-LICENSE.txt
  ${DEPS}/libjpeg-turbo/source/LICENSE.md libjpeg-turbo-LICENSE.txt
  ${DEPS}/libjpeg-turbo/source/README.ijg libjpeg-turbo-README-ijg.txt
  ${DEPS}/giflib/source/COPYING giflib-COPYING.txt
  ${DEPS}/libstb/source/LICENSE stb-LICENSE.txt
  /usr/share/doc/libz-mingw-w64-dev/copyright zlib-copyright.txt)
while(licences)
  list(POP_FRONT licences from to)
  if(NOT EXISTS ${from})
    message(FATAL_ERROR "The licence ${from} is missing")
  endif()
  file(COPY_FILE ${from} ${folder}/${to})
endwhile()

file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip qev_demo-windows
                WORKING_DIRECTORY ${STAGE}
                COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "The Windows download: ${ZIP}")
