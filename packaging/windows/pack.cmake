# Packs the Windows download ZIP: one folder, qev_demo-windows, staged in
# STAGE, with the PROGRAMS, SDL_DLL stripped of its debug sections, the
# FILES as they are, and LICENCES, pairs of a file and its name in the zip.
# usage: cmake -DPROGRAMS=... -DSDL_DLL=... -DFILES=... -DLICENCES=...
#              -DSTAGE=... -DZIP=... -P pack.cmake
set(folder ${STAGE}/qev_demo-windows)
file(REMOVE_RECURSE ${folder})
file(MAKE_DIRECTORY ${folder})
file(COPY ${PROGRAMS} ${FILES} DESTINATION ${folder})
execute_process(COMMAND x86_64-w64-mingw32-strip --strip-debug -o ${folder}/SDL.dll ${SDL_DLL}
                COMMAND_ERROR_IS_FATAL ANY)
while(LICENCES)
  list(POP_FRONT LICENCES from to)
  file(COPY_FILE ${from} ${folder}/${to})
endwhile()
file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip qev_demo-windows
                WORKING_DIRECTORY ${STAGE}
                COMMAND_ERROR_IS_FATAL ANY)
