// qev-demo's two halves: the policy, written once (launcher.cpp), and what
// it asks of the system it runs on: messages, its own folder, the display
// and the window's scale, and the demo run and shown. For Windows that is
// launchersystem_windows.cpp; for Linux, a file for each: launchersystem.cpp
// (messages, its own folder, the conversion), displayscale.cpp,
// demoshow.cpp with showwindow.cpp, over childprocesses.cpp and
// xlibrary.cpp.
#ifndef QEV_LAUNCHER_H
#define QEV_LAUNCHER_H

#include <cstdio>
#include <string>
#include <vector>

#include "convertoptions.h"
#include "privatefolder.h"

const int STATUS_FAILED = 1;
const int STATUS_USAGE = 2;
extern const char *const PROGRAM;
// What the demo reads from the folder it runs in.
extern const char *const PICTURE;

struct LauncherOptions {
    ConvertOptions convert;            // checked, as the picture tool reads them
    std::vector<std::string> written;  // the conversion's options as the user wrote them
    bool shaping;                      // any option that reshapes a picture the demo reads as it is
    bool notify;                       // --notify: a refusal is shown on the desktop too
    int scale;                         // --scale; 0: chosen to fit the screen
    int show;                          // SHOWN_...: how the frame is shown
    bool root;                         // --root: XScreenSaver's whole-screen window
    unsigned long hostWindow;          // --window-id: the window to draw in; 0: none named
    const char *picture;               // the picture named; NULL: the demo's own
};

// Where the demo's frame goes: its own window, a full-screen one the
// launcher makes (--fullscreen), or a window a screensaver host hands it
// (--root, --window-id).
enum { SHOWN_IN_WINDOW, SHOWN_FULL_SCREEN, SHOWN_HOSTED };

// The parts of the help that differ by system: the options only it has,
// written as the conversion's are; and where the folder is made, how
// messages are shown, the window's scale and the exit statuses.
extern const char *const SYSTEM_OPTIONS;
extern const char *const SYSTEM_USAGE;
// How the temporary folder's base is named in messages (" ($TMPDIR)").
extern const char *const TEMP_BASE_NAMED;

// A refusal or failure, said where the user sees it. Returns status.
int Fail(const std::string &message, int status = STATUS_FAILED);
// A usage error, said with the way to the help. Returns STATUS_USAGE.
int Usage(const std::string &problem);
// Text asked for (--help, --version). Returns 0.
int Tell(const std::string &text);
// The help, as Tell says it where it goes to a terminal or a file;
// elsewhere as this system has it written for there. Returns 0.
int TellHelp(const std::string &help);

// Before the work starts: stop signals caught where there are any.
void StartLauncher(void);
// 128 + the stop signal that came, or 0: the work stops there.
int StopStatus(void);
// The status to end with, once everything is cleaned up; a stop signal
// ends the launcher the way it would have.
int EndLauncher(int status, const LauncherOptions &options);

// The folder this program is in, with the demo (and the tool) beside it.
// Returns 0, or the status to end with, said.
int FindOwnFolder(std::string *own);
// Where the demo's own picture is, from that folder.
std::string DefaultPicture(const std::string &own);
// Whether the system draws in a screensaver host's window (--root,
// --window-id).
extern const bool SHOWS_IN_HOST_WINDOWS;
// Whether a window of the kind show asks for (SHOWN_...) can be opened at
// all. Returns 0, or the status to end with, said.
int CheckDisplay(int show);

// What the system tells of the screen before the window's scale is chosen.
struct ScreenFacts {
    int width, height;         // the screen's size; 0 x 0: not known
    bool unscaled;             // no scale whatever is asked: the display did not answer (said)
    const char *scaleSetting;  // the name of the user's own setting of the scale, if any
    const char *scaleSet;      // its value, as set; NULL: not set
};
// After CheckDisplay.
void ReadScreenFacts(ScreenFacts *facts);
// Shows the demo's window at scale, asked for (as named: "--scale 2") or
// chosen; says so where the system cannot scale it.
void SetWindowScale(int scale, bool asked, const std::string &named);
// The base folder for the private folder, as the system names it; empty,
// with *problem saying why for the user, when the system names none that
// can be used.
std::string TempBase(std::string *problem);

// The picture a screensaver hack shows when none is named, as the user's
// screensaver settings choose it: a path (a picture the system saved in
// the folder, or the user's own), or empty for the demo's own picture.
std::string HackPicture(const PrivateFolder &folder);
// Adds the hack to the user's XScreenSaver settings and says how to pick
// it. Returns 0, or the status to end with, said.
int AddToXScreenSaver(void);

// Says why a placement (PLACE_..., placepicture.h) of the picture at from
// into the folder did not place it, why in the words it gave. Returns 0
// when it placed it, else the status to end with.
int SayPlacement(int placed, const std::string &from, const PrivateFolder &folder, const char *why);
// Converts the image in (the picture at picture, open), which the demo does
// not show as it is, into the folder as the demo's picture: into out, the
// picture's file there, open and empty, or in its place. Returns 0, or the
// status to end with, said.
int ConvertPicture(const std::string &own, FILE *in, FILE *out, const char *picture,
                   const LauncherOptions &options, const PrivateFolder &folder);
// Runs the demo in the folder, shown as options.show asks, and waits for
// it. Returns its status, any failure to start or crash said; a full-screen
// or hosted show the user or its host ends returns 0.
int RunDemo(const std::string &own, const PrivateFolder &folder, const LauncherOptions &options);

#endif
