// Start-up failures on Windows: a message box names the failing step, and
// stays until the user dismisses it, before main returns -1.
#include <windows.h>

#include "startupfailure.h"

void ReportStartupFailure(int failedStep)
{
    const char *text = failedStep == FAILED_SDL_INIT          ? "Erreur1"
                       : failedStep == FAILED_VIDEO_SUBSYSTEM ? "Erreur2"
                                                              : "Erreur3";
    MessageBoxA(NULL, text, "Erreur", MB_OK);
}
