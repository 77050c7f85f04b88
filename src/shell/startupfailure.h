// How a failed start-up is shown to the user before main returns -1. The
// Linux build stays silent; the Windows build shows a message box.
#ifndef QEV_STARTUPFAILURE_H
#define QEV_STARTUPFAILURE_H

const int FAILED_SDL_INIT = 1;
const int FAILED_VIDEO_SUBSYSTEM = 2;
const int FAILED_VIDEO_MODE = 3;

void ReportStartupFailure(int failedStep);

#endif
