// qev-demo.exe: shows a picture with the demo on Windows, given on its
// command line or dropped on it in Explorer (the same thing). The demo reads
// "qev.pcx" from the folder it runs in and takes no arguments, so this puts
// the picture there, in a private folder under the user's temporary folder:
// the default picture beside it, a PCX the demo shows as it is, or any other
// image converted in the relief band. It runs qev_demo.exe from beside
// itself in a job that ends with the launcher, waits for it, removes the
// folder and ends with the demo's status. A GUI program: no console opens,
// and each refusal is shown in a message box as well as on standard error.
//
// The conversion is linked in rather than run as qev_heightmap.exe: a
// console child would open a console window of its own, and its messages
// would have to be carried back through a pipe.
#include <windows.h>

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "convertoptions.h"
#include "demopicture.h"
#include "heightconvert.h"
#include "heightfile.h"
#include "imageread.h"
#include "inputfile.h"
#include "optionproblem.h"
#include "outfile.h"
#include "readconvert.h"
#include "render/render.h"
#include "widetext.h"

static const char *PROGRAM = "qev-demo";
static const wchar_t *CAPTION = L"qev-demo";
static const int STATUS_FAILED = 1;
static const int STATUS_USAGE = 2;
static const char *DEMO = "qev_demo.exe";
static const char *PICTURE = "qev.pcx";
// The private folders are named for the launcher that made them, so that a
// later one can tell those whose launcher is gone.
static const char *FOLDER_PREFIX = "qev-demo-";
// How long the folder's removal waits for the demo's last handles to close.
static const int REMOVE_TRIES = 50;
static const DWORD REMOVE_PAUSE_MS = 100;

static const char *USAGE_TEXT =
    "Usage: qev-demo [OPTION]... [PICTURE]\n"
    "\n"
    "Shows PICTURE with the bump-mapping demo: an 800 x 600 PCX that the demo\n"
    "reads as it is, or any PNG, JPEG, GIF, BMP, PGM, PCX or WebP image, which is\n"
    "first turned into one as 'qev_heightmap convert' does, in the relief\n"
    "band. With no PICTURE it shows the demo's own picture, qev.pcx beside it.\n"
    "A picture dropped on qev-demo.exe is shown the same way. Close the window\n"
    "to end it.\n"
    "\n"
    "Options of the conversion (see 'qev_heightmap --help'):\n"
    "  --fill, --fit, --blur R, --invert, --floor N, --ceiling N\n"
    "  --no-band     convert without the relief band: heights 0 (red ground)\n"
    "                and 255 (drawn black) stay as they are; with the band, the\n"
    "                default, flat white and black parts of a page or a logo\n"
    "                stay lit\n"
    "\n"
    "  --help        show this help and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "The demo runs in a private folder in the user's temporary folder, removed\n"
    "when it ends, and ends with qev-demo. Whatever stops it is shown in a\n"
    "message box, and on standard error when there is one.\n"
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

static int Fail(const std::string &message, int status = STATUS_FAILED)
{
    if (HasStandardError()) {
        std::fprintf(stderr, "%s: %s\n", PROGRAM, message.c_str());
        std::fflush(stderr);
    }
    ShowBox(message, MB_OK | MB_ICONERROR);
    return status;
}

static int Usage(const std::string &problem)
{
    if (HasStandardError()) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", PROGRAM,
                     problem.c_str(), PROGRAM);
        std::fflush(stderr);
    }
    ShowBox(problem + "\n\nTry 'qev-demo --help' for more information.", MB_OK | MB_ICONERROR);
    return STATUS_USAGE;
}

// Text the user asked for (--help, --version): on standard output when there
// is one, in a box when not.
static int Tell(const std::string &text)
{
    HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    if (h != NULL && h != INVALID_HANDLE_VALUE) {
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
    } else {
        ShowBox(text, MB_OK | MB_ICONINFORMATION);
    }
    return 0;
}

static std::string SystemMessage(DWORD error)
{
    wchar_t *text = NULL;
    DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        NULL, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), (LPWSTR)&text, 0, NULL);
    std::string message = n && text ? WideToUtf8(text) : "error " + std::to_string(error);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == '.' || message.back() == ' '))
        message.pop_back();
    return message;
}

// The folder this program is in, which holds the demo and the default
// picture too.
static std::string OwnFolder(void)
{
    wchar_t path[MAX_PATH * 2];
    DWORD n = GetModuleFileNameW(NULL, path, MAX_PATH * 2);
    if (n == 0 || n >= MAX_PATH * 2)
        return "";
    std::string own = WideToUtf8(path);
    size_t slash = own.find_last_of("\\/");
    return slash == std::string::npos ? "" : own.substr(0, slash);
}

static DWORD Attributes(const std::string &path)
{
    std::wstring wide;
    return Utf8ToWide(path.c_str(), &wide) ? GetFileAttributesW(wide.c_str())
                                           : INVALID_FILE_ATTRIBUTES;
}

static bool IsFile(const std::string &path)
{
    DWORD a = Attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The input file path, open; NULL once its refusal is said.
static FILE *OpenInput(const std::string &path)
{
    std::string why;
    FILE *file = OpenInputFile(path.c_str(), &why);
    if (!file)
        Fail("cannot read " + path + ": " + why);
    return file;
}

// Copies the first `bytes` bytes of in, the file from, from its start (all
// of it when bytes < 0) into a new file to, and closes in. Returns 0, or the
// status to end with, said in a message naming the side that failed.
static int CopyStart(FILE *in, const std::string &from, const std::string &to, long bytes)
{
    OutputFile out;
    if (std::fseek(in, 0, SEEK_SET) != 0 || !OpenOutputFile(to.c_str(), &out)) {
        int e = errno;
        std::fclose(in);
        return Fail("cannot write the picture into " + to + ": " + std::strerror(e));
    }
    char buf[65536];
    long left = bytes;
    bool readFailed = false, writeFailed = false;
    while (bytes < 0 || left > 0) {
        size_t want = bytes >= 0 && left < (long)sizeof buf ? (size_t)left : sizeof buf;
        size_t n = std::fread(buf, 1, want, in);
        if (n == 0) {
            readFailed = bytes >= 0 || std::ferror(in);
            break;
        }
        if (std::fwrite(buf, 1, n, out.file) != n) {
            writeFailed = true;
            break;
        }
        left -= (long)n;
    }
    int readErrno = errno;
    std::fclose(in);
    if (readFailed) {
        FinishOutputFile(&out, 0);
        return Fail("cannot read " + from + ": " + std::strerror(readErrno ? readErrno : EIO));
    }
    if (!FinishOutputFile(&out, !writeFailed) || writeFailed)
        return Fail("cannot write the picture into " + to + ": " +
                    std::strerror(errno ? errno : EIO));
    return 0;
}

// Converts the image in file, the picture at picture, into the demo's
// picture at target, as the picture tool's convert does (ReadAndConvert),
// and closes file. Returns 0, or the status to end with.
static int ConvertPicture(FILE *file, const char *picture, const ConvertOptions &options,
                          const std::string &target)
{
    char why[WHY_SIZE];
    static uint8_t heights[FRAME_WIDTH * FRAME_HEIGHT];
    int converted = ReadAndConvert(file, &options, heights, why);
    std::fclose(file);
    if (!converted)
        return Fail(std::string("cannot convert ") + picture + ": " + why);
    errno = 0;
    if (!WritePcxFile(target.c_str(), heights, FRAME_WIDTH, FRAME_HEIGHT))
        return Fail("cannot write the picture into " + target + ": " +
                    std::strerror(errno ? errno : EIO));
    return 0;
}

struct LauncherOptions {
    ConvertOptions convert;
    bool converting;  // any option that reshapes a picture the demo reads as it is
};

// Puts the picture into the folder as qev.pcx. Returns 0, or the status to
// end with when it is refused.
static int PlacePicture(const std::string &own, const char *picture, const LauncherOptions &options,
                        const std::string &folder)
{
    std::string target = folder + "\\" + PICTURE;
    std::string from = picture ? picture : own + "\\" + PICTURE;
    FILE *file = OpenInput(from);
    if (!file)
        return STATUS_FAILED;
    if (!picture)
        return CopyStart(file, from, target, -1);
    static uint32_t entries[FRAME_WIDTH * FRAME_HEIGHT];
    long dataEnd = 0;
    if (ShownAsItIs(file, options.converting, entries, &dataEnd))
        return CopyStart(file, from, target, dataEnd);
    return ConvertPicture(file, picture, options.convert, target);
}

static void RemoveFolderOnce(const std::wstring &folder)
{
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    while (find != INVALID_HANDLE_VALUE) {
        std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..")
            DeleteFileW((folder + L"\\").append(name).c_str());
        if (!FindNextFileW(find, &entry)) {
            FindClose(find);
            find = INVALID_HANDLE_VALUE;
        }
    }
    RemoveDirectoryW(folder.c_str());
}

// Removes the folder, waiting a little for the last of the demo's handles
// on it to close. Returns false when it is still there.
static bool RemoveFolder(const std::string &folder)
{
    std::wstring wide;
    if (!Utf8ToWide(folder.c_str(), &wide))
        return false;
    for (int attempt = 0; attempt < REMOVE_TRIES; attempt++) {
        RemoveFolderOnce(wide);
        if (GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES)
            return true;
        Sleep(REMOVE_PAUSE_MS);
    }
    return false;
}

static std::string TempBase(void)
{
    wchar_t base[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, base);
    if (n == 0 || n > MAX_PATH)
        return "";
    std::string text = WideToUtf8(base);
    while (text.size() > 3 && (text.back() == '\\' || text.back() == '/'))
        text.pop_back();
    return text;
}

static bool IsRunning(DWORD pid)
{
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!h)
        return GetLastError() == ERROR_ACCESS_DENIED;
    bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return running;
}

// The private folders of launchers that are gone (ended from outside, or
// with the machine) are removed: their names tell whose they are.
static void RemoveAbandonedFolders(const std::string &base)
{
    std::wstring pattern;
    if (!Utf8ToWide((base + "\\" + FOLDER_PREFIX + "*").c_str(), &pattern))
        return;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW(pattern.c_str(), &entry);
    while (find != INVALID_HANDLE_VALUE) {
        std::string name = WideToUtf8(entry.cFileName);
        char *end = NULL;
        unsigned long pid = std::strtoul(name.c_str() + std::strlen(FOLDER_PREFIX), &end, 10);
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && pid > 0 && end &&
            *end == '-' && !IsRunning((DWORD)pid))
            RemoveFolder((base + "\\").append(name));
        if (!FindNextFileW(find, &entry)) {
            FindClose(find);
            find = INVALID_HANDLE_VALUE;
        }
    }
}

// A new folder of this launcher's own in base; empty, with *error set, when
// none can be made.
static std::string MakePrivateFolder(const std::string &base, DWORD *error)
{
    DWORD pid = GetCurrentProcessId();
    for (unsigned attempt = 0; attempt < 100; attempt++) {
        char tail[32];
        std::snprintf(tail, sizeof tail, "%lu-%06x", (unsigned long)pid,
                      (unsigned)(GetTickCount() * 2654435761u + attempt * 104729u) & 0xFFFFFFu);
        std::string folder = base + "\\" + FOLDER_PREFIX + tail;
        std::wstring wide;
        if (!Utf8ToWide(folder.c_str(), &wide))
            break;
        if (CreateDirectoryW(wide.c_str(), NULL))
            return folder;
        *error = GetLastError();
        if (*error != ERROR_ALREADY_EXISTS)
            return "";
    }
    return "";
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
    for (int attempt = 0; attempt < REMOVE_TRIES; attempt++) {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info;
        if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info,
                                       NULL) ||
            info.ActiveProcesses == 0)
            return;
        Sleep(REMOVE_PAUSE_MS);
    }
}

// Runs the demo in folder, in a job that ends it if the launcher ends, and
// waits for it. Returns its exit status, or -1, said, when it cannot be
// run. The demo is a console program that writes nothing: it is
// started with no console, so that none opens over its window.
static int RunDemo(const std::string &demo, const std::string &folder)
{
    std::wstring program, where;
    Utf8ToWide(demo.c_str(), &program);
    Utf8ToWide(folder.c_str(), &where);
    std::wstring commandLine = L"\"" + program + L"\"";
    HANDLE job = MakeEndingJob();
    if (!job)
        return Fail("cannot start " + demo + ": " + SystemMessage(GetLastError()), -1);
    STARTUPINFOW startup;
    std::memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessW(program.c_str(), &commandLine[0], NULL, NULL, FALSE,
                        CREATE_SUSPENDED | DETACHED_PROCESS, NULL, where.c_str(), &startup,
                        &process)) {
        DWORD error = GetLastError();
        CloseHandle(job);
        return Fail("cannot start " + demo + ": " + SystemMessage(error), -1);
    }
    if (!AssignProcessToJobObject(job, process.hProcess)) {
        DWORD error = GetLastError();
        TerminateProcess(process.hProcess, STATUS_FAILED);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        CloseHandle(job);
        return Fail("cannot start " + demo + ": " + SystemMessage(error), -1);
    }
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = STATUS_FAILED;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    WaitForJobToEmpty(job);
    CloseHandle(job);
    return (int)code;
}

// Reads the options. Returns -1 to go on, or the status to end with.
static int ReadOptions(int argc, char **argv, LauncherOptions *options)
{
    enum { OPT_HELP = CONVERT_OPTIONS_END, OPT_VERSION };
    static const option longOptions[] = {{"help", no_argument, NULL, OPT_HELP},
                                         {"version", no_argument, NULL, OPT_VERSION},
                                         {"no-band", no_argument, NULL, OPT_NO_BAND},
                                         {"fit", no_argument, NULL, OPT_FIT},
                                         {"fill", no_argument, NULL, OPT_FILL},
                                         {"invert", no_argument, NULL, OPT_INVERT},
                                         {"blur", required_argument, NULL, OPT_BLUR},
                                         {"floor", required_argument, NULL, OPT_FLOOR},
                                         {"ceiling", required_argument, NULL, OPT_CEILING},
                                         {NULL, 0, NULL, 0}};
    DefaultConvertOptions(&options->convert);
    options->convert.band = true;
    options->converting = false;
    opterr = 0;
    std::string problem;
    int c;
    while ((c = getopt_long(argc, argv, ":", longOptions, NULL)) != -1) {
        int taken = TakeConvertOption(c, optarg, &options->convert, &options->converting, &problem);
        if (taken == 0)
            return Usage(problem);
        if (taken == 1)
            continue;
        if (c == OPT_HELP)
            return Tell(USAGE_TEXT);
        if (c == OPT_VERSION)
            return Tell(std::string(PROGRAM) + " " + QEV_VERSION + "\n");
        return Usage(OptionProblem(c, argv));
    }
    if (argc - optind > 1)
        return Usage("it shows one picture at a time");
    if (!CheckConvertOptions(&options->convert, &problem))
        return Usage(problem);
    return -1;
}

// Everything between the options and the end: the folder made, the picture
// placed, the demo run. Returns the status to end with.
static int Show(const char *picture, const LauncherOptions &options)
{
    std::string own = OwnFolder();
    if (own.empty())
        return Fail("cannot tell which folder it was started from, so it will not look for " +
                    std::string(DEMO) + " anywhere");
    std::string demo = own + "\\" + DEMO;
    if (!IsFile(demo))
        return Fail(std::string("cannot find ") + DEMO + " beside it, in " + own);
    std::string base = TempBase();
    if (base.empty())
        return Fail("cannot tell where the temporary folder is");
    RemoveAbandonedFolders(base);
    DWORD error = 0;
    std::string folder = MakePrivateFolder(base, &error);
    if (folder.empty())
        return Fail("cannot make a temporary folder in " + base + ": " + SystemMessage(error));
    int status = PlacePicture(own, picture, options, folder);
    if (status == 0) {
        status = RunDemo(demo, folder);
        if (status < 0)
            status = STATUS_FAILED;
        else if (status != 0)
            Fail(std::string(DEMO) + " ended with status " + std::to_string(status), status);
    }
    RemoveFolder(folder);
    return status;
}

int main(int argc, char *argv[])
{
    LauncherOptions options;
    int status = ReadOptions(argc, argv, &options);
    if (status < 0)
        status = Show(optind < argc ? argv[optind] : NULL, options);
    return status;
}
