/* A stand-in for SDL's Windows start-up module, linked into the program in
   place of the real one: it prepares SDL, registers SDL_Quit to run when the
   process ends, calls the program's main (SDL_main) with the process
   arguments, and ends the process with status 0 whatever main returned.
   What main returned goes to the stand-ins' log, not to the console. */
#include <SDL.h>

#include <windows.h>

#include "standinlog.h"

#undef main

int main(int argc, char *argv[])
{
    SDL_SetModuleHandle(GetModuleHandleA(NULL));
    atexit(SDL_Quit);
    int status = SDL_main(argc, argv);
    char line[64];
    snprintf(line, sizeof line, "main returned %d", status);
    StandinLog(line);
    exit(0);
}
