// qev-demo.exe's Windows layer (see launcher.h): a GUI program, so that no
// console opens, which shows each refusal in a message box as well as on
// standard error; it converts with the picture library, linked in,
// and runs qev_demo.exe from beside itself in a job that ends with it.
//
// The conversion is linked in rather than run as qev_heightmap.exe: a
// console child would open a console window of its own, and its messages
// would have to be carried back through a pipe.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "greyimage.h"
#include "launcher.h"
#include "placepicture.h"
#include "render/render.h"
#include "savershow.h"
#include "shownname.h"
#include "systemerror.h"
#include "widetext.h"
#include "windowspath.h"

static const wchar_t *CAPTION = L"qev-demo";
static const char *DEMO = "qev_demo.exe";
static const char *DEMO_LIBRARY = "SDL.dll";
// How long the launcher waits for the demo's last processes to go.
static const int EMPTY_TRIES = 50;
// Exit statuses from here up are the system's (NTSTATUS warnings and
// errors: a failed start, a crash), never the demo's own.
static const DWORD SYSTEM_STATUSES = 0x80000000u;
static const DWORD EMPTY_PAUSE_MS = 100;

// What a box tells a user of Explorer, who has no --help to try.
static const char *EXPLORER_USAGE =
    "Drop one picture on qev-demo.exe, or open it alone to see the demo's own.";
// The help, written for a box, which wraps its lines itself: a start from
// Explorer has no console to show it in.
static const char *BOX_HELP =
    "qev-demo shows a picture with the bump-mapping demo: an 800 x 600 PCX that the demo "
    "reads as it is, or any " IMAGE_FORMATS " image, which is first turned into one as "
    "qev_heightmap convert does, in the relief band. Drop a picture on qev-demo.exe, or open "
    "it alone to see the demo's own; close the demo's window to end it.\n\n"
    "From a command prompt: qev-demo [OPTION]... [PICTURE]. The conversion's options are "
    "--fill, --fit, --blur R, --invert, --floor N, --ceiling N and --no-band (see qev_heightmap "
    "--help). --fullscreen shows the picture full screen, as the screensaver qev-demo.scr "
    "does, until a key, a click or a move of the mouse.\n\n"
    "Whatever stops it is shown in a box like this one. The demo runs in a private folder in "
    "your temporary folder, removed when it ends.";
// The demo's window: its class, the title it is given, and where SDL 1.2
// opens it.
static const wchar_t *DEMO_WINDOW_CLASS = L"SDL_app";
static const wchar_t *TITLE_DASH = L" \u2013 ";
static const wchar_t *CENTRED_SETTING = L"SDL_VIDEO_CENTERED";
// How long the launcher looks for the demo's window to name it.
static const int WINDOW_TRIES = 200;
static const DWORD WINDOW_PAUSE_MS = 50;

const char *const TEMP_BASE_NAMED = "";
const char *const SYSTEM_OPTIONS =
    "  --fullscreen  show it full screen, as the screensaver qev-demo.scr shows it\n"
    "                (at the largest whole scale that fits, centred on black),\n"
    "                until a key, a click or a move of the mouse\n";
const char *const SYSTEM_USAGE =
    "A picture dropped on qev-demo.exe is shown the same way. Whatever stops it\n"
    "is shown in a message box, and on standard error when there is one, so\n"
    "--notify does nothing here. The demo's window opens centred on the screen,\n"
    "named for the picture; its SDL 1.2 cannot scale it: it stays 800 x 600,\n"
    "and --scale N above 1 says so.\n"
    "\n"
    "The demo runs in a private folder in the user's temporary folder, removed\n"
    "when it ends, and ends with qev-demo.\n"
    "\n"
    "Exit status: the demo's (0 after a normal run, or after it has shown why\n"
    "it could not open its window), 1 when the picture is refused or the demo\n"
    "cannot be run, 2 on bad usage.\n";

// Standard error when the launcher was given one (a GUI program started from
// a console has none of its own).
static bool HasStandardError(void)
{
    HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    return h != NULL && h != INVALID_HANDLE_VALUE;
}

static void ShowBox(const std::string &text, UINT style)
{
    std::wstring wide;
    if (!Utf8ToWide(text.c_str(), &wide))
        wide = L"?";
    MessageBoxW(NULL, wide.c_str(), CAPTION, style);
}

static void SayOnStandardError(const std::string &text)
{
    if (HasStandardError()) {
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
    }
}

// Each message is one line, the names in it shown escaped.
int Fail(const std::string &message, int status)
{
    std::string shown = ShownName(message);
    SayOnStandardError(std::string(PROGRAM) + ": " + shown + "\n");
    ShowBox(shown, MB_OK | MB_ICONERROR);
    return status;
}

int Usage(const std::string &problem)
{
    std::string shown = ShownName(problem);
    SayOnStandardError(std::string(PROGRAM) + ": " + shown + "\nTry '" + PROGRAM +
                       " --help' for more information.\n");
    ShowBox(shown + "\n\n" + EXPLORER_USAGE, MB_OK | MB_ICONERROR);
    return STATUS_USAGE;
}

static bool HasStandardOutput(void)
{
    HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    return h != NULL && h != INVALID_HANDLE_VALUE;
}

int Tell(const std::string &text)
{
    if (HasStandardOutput()) {
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
    } else {
        ShowBox(text, MB_OK | MB_ICONINFORMATION);
    }
    return 0;
}

int TellHelp(const std::string &help)
{
    return Tell(HasStandardOutput() ? help : BOX_HELP);
}

void StartLauncher(void)
{
}

int StopStatus(void)
{
    return 0;
}

int EndLauncher(int status, const LauncherOptions &)
{
    return status;
}

static std::string SystemMessage(DWORD error)
{
    return SystemErrorText(error);
}

int FindOwnFolder(std::string *own)
{
    *own = ProgramFolder();
    if (own->empty())
        return Fail("cannot tell which folder it was started from, so it will not look for " +
                    std::string(DEMO) + " anywhere");
    std::wstring demo;
    DWORD a = Utf8ToWide((*own + "\\" + DEMO).c_str(), &demo) ? GetFileAttributesW(demo.c_str())
                                                              : INVALID_FILE_ATTRIBUTES;
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY))
        return Fail(std::string("cannot find ") + DEMO + " beside it, in " + *own);
    return 0;
}

std::string DefaultPicture(const std::string &own)
{
    return own + "\\" + PICTURE;
}

// The screensaver is qev-demo.scr.
const bool SHOWS_IN_HOST_WINDOWS = false;

int CheckDisplay(int)
{
    return 0;
}

// The demo's SDL 1.2 cannot scale its window: the screen is not measured.
void ReadScreenFacts(ScreenFacts *facts)
{
    facts->width = facts->height = 0;
    facts->unscaled = false;
    facts->scaleSetting = facts->scaleSet = NULL;
}

void SetWindowScale(int scale, bool, const std::string &named)
{
    if (scale > 1)
        SayOnStandardError(std::string(PROGRAM) + ": " + named +
                           " does nothing here: the demo's SDL 1.2 library cannot scale its "
                           "window; it stays 800 x 600\n");
}

std::string TempBase(std::string *problem)
{
    std::string shown, why;
    std::string base = UserTempFolder(&shown, &why);
    if (base.empty())
        *problem = "cannot use the temporary folder " + shown + ": " + why;
    return base;
}

int ConvertPicture(const std::string &, FILE *in, FILE *out, const char *picture,
                   const LauncherOptions &options, const PrivateFolder &folder)
{
    char why[WHY_SIZE];
    return SayPlacement(WriteConvertedPicture(in, &options.convert, out, why), picture, folder,
                        why);
}

// A job that ends whatever is in it when its last handle closes: the
// launcher's, closed by the system however the launcher ends.
static HANDLE MakeEndingJob(void)
{
    HANDLE job = CreateJobObjectW(NULL, NULL);
    if (!job)
        return NULL;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
    std::memset(&limits, 0, sizeof limits);
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return NULL;
    }
    return job;
}

// Waits until nothing of the job is left running, for a few seconds at most.
static void WaitForJobToEmpty(HANDLE job)
{
    for (int attempt = 0; attempt < EMPTY_TRIES; attempt++) {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info;
        if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info,
                                       NULL) ||
            info.ActiveProcesses == 0)
            return;
        Sleep(EMPTY_PAUSE_MS);
    }
}

// The demo's SDL.dll is found beside it, through the program's own folder,
// unless that folder's name holds a ';', which splits the search path the
// loader builds (a short name does not help: the loader uses the long one).
// Then a copy goes into the folder the demo runs in, which the loader
// searches too. Returns 0, or the status to end with, said.
static int PlaceLibrary(const std::string &own, const PrivateFolder &folder)
{
    if (own.find(';') == std::string::npos)
        return 0;
    std::string from = own + "\\" + DEMO_LIBRARY, to = PathInFolder(folder, DEMO_LIBRARY);
    std::wstring wideFrom, wideTo;
    if (Utf8ToWide(from.c_str(), &wideFrom) && Utf8ToWide(to.c_str(), &wideTo) &&
        CopyFileW(wideFrom.c_str(), wideTo.c_str(), TRUE))
        return 0;
    return Fail("cannot start " + own + "\\" + DEMO + ": its folder's name holds a ';', and " +
                DEMO_LIBRARY + " cannot be put where it runs: " + SystemMessage(GetLastError()));
}

static std::string Hex(DWORD code)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", (unsigned long)code);
    return text;
}

// What a status the system gave the demo means: it could not start, or it
// crashed.
static std::string WhyDemoStopped(DWORD code)
{
    switch (code) {
    case 0xC0000135:
        return "cannot start: SDL.dll, or another DLL it needs, is missing beside it";
    case 0xC0000139:
        return "cannot start: a DLL beside it is not the one it was built with";
    case 0xC000007B:
        return "cannot start: a DLL beside it is damaged, or made for another kind of Windows";
    case 0xC0000142:
        return "cannot start: a DLL it needs failed to start";
    case 0xC0000005:
        return "crashed (an access violation)";
    case 0xC00000FD:
        return "crashed (a stack overflow)";
    case 0xC000001D:
        return "crashed (an instruction this processor does not have)";
    case 0xC0000409:
        return "crashed (it stopped itself on a fault)";
    case 0xC000013A:
        return "was ended (Ctrl-C)";
    default:
        return "could not start, or crashed";
    }
}

// The demo's window, once it shows one: the visible top-level window of
// SDL's class that process pid owns; NULL until then.
static HWND DemoWindow(DWORD pid)
{
    for (HWND w = FindWindowExW(NULL, NULL, DEMO_WINDOW_CLASS, NULL); w;
         w = FindWindowExW(NULL, w, DEMO_WINDOW_CLASS, NULL)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == pid && IsWindowVisible(w))
            return w;
    }
    return NULL;
}

// "qev-demo – PICTURE": the picture's file name, or the program's alone for
// the demo's own.
static std::wstring DemoTitle(const char *picture)
{
    std::wstring title = CAPTION, name;
    std::string path = picture ? picture : "";
    size_t slash = path.find_last_of("\\/");
    if (picture &&
        Utf8ToWide(path.substr(slash == std::string::npos ? 0 : slash + 1).c_str(), &name))
        title += TITLE_DASH + name;
    return title;
}

// Names the demo's window from outside, once it shows (the demo names none
// itself), for a few seconds at most; then waits for the demo to end.
static void NameWindowAndWait(const PROCESS_INFORMATION &process, const std::wstring &title)
{
    for (int attempt = 0; attempt < WINDOW_TRIES &&
                          WaitForSingleObject(process.hProcess, WINDOW_PAUSE_MS) == WAIT_TIMEOUT;
         attempt++) {
        HWND window = DemoWindow(process.dwProcessId);
        if (window) {
            SetWindowTextW(window, title.c_str());
            break;
        }
    }
    WaitForSingleObject(process.hProcess, INFINITE);
}

// Runs the demo in the folder, in a job that ends it if the launcher ends,
// and waits for it. Returns its exit status, or STATUS_FAILED, said, when it
// cannot be run. The demo is a console program that writes nothing: it is
// started with no console, so that none opens over its window.
int RunDemo(const std::string &own, const PrivateFolder &folder, const LauncherOptions &options)
{
    if (options.notify)
        SayOnStandardError(std::string(PROGRAM) +
                           ": --notify does nothing here: every refusal is shown in a box\n");
    // Full screen is the screensaver's show, in the launcher's own window:
    // the demo's SDL 1.2 cannot scale its frame.
    if (options.show == SHOWN_FULL_SCREEN)
        return RunSaver(0, PathInFolder(folder, PICTURE), CAPTION) == 0
                   ? 0
                   : Fail("cannot open a full-screen window");
    std::string demo = own + "\\" + DEMO;
    if (int status = PlaceLibrary(own, folder))
        return status;
    // SDL 1.2 opens its window centred when this is set; a value set
    // already is kept.
    if (GetEnvironmentVariableW(CENTRED_SETTING, NULL, 0) == 0)
        SetEnvironmentVariableW(CENTRED_SETTING, L"1");
    std::wstring program, where;
    Utf8ToWide(demo.c_str(), &program);
    Utf8ToWide(folder.path.c_str(), &where);
    std::wstring commandLine = L"\"" + program + L"\"";
    HANDLE job = MakeEndingJob();
    if (!job)
        return Fail("cannot start " + demo + ": " + SystemMessage(GetLastError()));
    STARTUPINFOW startup;
    std::memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessW(program.c_str(), &commandLine[0], NULL, NULL, FALSE,
                        CREATE_SUSPENDED | DETACHED_PROCESS, NULL, where.c_str(), &startup,
                        &process)) {
        DWORD error = GetLastError();
        CloseHandle(job);
        return Fail("cannot start " + demo + ": " + SystemMessage(error));
    }
    if (!AssignProcessToJobObject(job, process.hProcess)) {
        DWORD error = GetLastError();
        TerminateProcess(process.hProcess, STATUS_FAILED);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        CloseHandle(job);
        return Fail("cannot start " + demo + ": " + SystemMessage(error));
    }
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    NameWindowAndWait(process, DemoTitle(options.picture));
    DWORD code = STATUS_FAILED;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    WaitForJobToEmpty(job);
    CloseHandle(job);
    if (code >= SYSTEM_STATUSES)
        return Fail(std::string(DEMO) + " " + WhyDemoStopped(code) + " (Windows status " +
                    Hex(code) + ")");
    if (code != 0)
        Fail(std::string(DEMO) + " ended with status " + std::to_string(code), (int)code);
    return (int)code;
}

int AddToXScreenSaver(void)
{
    return Usage("--add-to-xscreensaver is for XScreenSaver, on X; on Windows, install "
                 "qev-demo.scr as the screensaver instead");
}

std::string HackPicture(const PrivateFolder &)
{
    return "";
}
