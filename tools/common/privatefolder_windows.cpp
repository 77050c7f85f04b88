// The launcher's private temporary folders on Windows (see privatefolder.h):
// in the user's own temporary folder, told from one another by the process
// id in their names.
#include "privatefolder.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "systemerror.h"
#include "tempname.h"
#include "widetext.h"

// How long a removal waits for the last handles on the folder to close.
static const int REMOVE_TRIES = 50;
// Fifty tries, each followed by a 100 ms pause, let a removal go on for about five seconds before
// it gives up.
static const DWORD REMOVE_PAUSE_MS = 100;

static std::string LastErrorText(void)
{
    // Call this straight after the call that failed: another Windows call in between may overwrite
    // the thread's last error.
    return std::strerror(ErrnoForError(GetLastError()));
}

// Nothing is held open here: success is 0, which MakePrivateFolder merely stores as the base. The
// note stays untouched, since no other folder is ever used in place of wanted.
int OpenTempBase(const std::string &wanted, std::string *used, std::string *, std::string *why)
{
    *used = wanted;
    std::wstring wide;
    if (wanted.empty() || !Utf8ToWide(wanted.c_str(), &wide)) {
        *why = "the system names no temporary folder that can be used";
        return -1;
    }
    DWORD a = GetFileAttributesW(wide.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
        *why = LastErrorText();
        return -1;
    }
    if (!(a & FILE_ATTRIBUTE_DIRECTORY)) {
        *why = "it is not a folder";
        return -1;
    }
    return 0;
}

void CloseTempBase(int)
{
}

// One pass, with failures ignored: RemoveDirectoryW takes only an empty folder, so a file that
// could not be deleted leaves the folder standing, and RemoveFolder sees that and tries again.
static void RemoveFolderOnce(const std::wstring &folder)
{
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    while (find != INVALID_HANDLE_VALUE) {
        std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..")
            DeleteFileW((folder + L"\\").append(name).c_str());
        // The search handle is closed before RemoveDirectoryW runs, because an open one would
        // itself keep the folder in place.
        if (!FindNextFileW(find, &entry)) {
            FindClose(find);
            find = INVALID_HANDLE_VALUE;
        }
    }
    RemoveDirectoryW(folder.c_str());
}

// Removes the folder, waiting a little for the last of the demo's handles
// on it to close.
static void RemoveFolder(const std::wstring &folder)
{
    for (int attempt = 0; attempt < REMOVE_TRIES; attempt++) {
        RemoveFolderOnce(folder);
        if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES)
            return;
        Sleep(REMOVE_PAUSE_MS);
    }
}

// A process that exists but may not be opened counts as running, so its folder is kept; any other
// failure to open it counts as gone.
static bool IsRunning(DWORD pid)
{
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!h)
        return GetLastError() == ERROR_ACCESS_DENIED;
    // A process object can outlive its process while someone holds a handle to it, so opening it
    // proves little. It is signalled at exit: a zero wait that times out means the process still
    // runs.
    bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return running;
}

void RemoveAbandonedFolders(int, const std::string &basePath, const char *prefix)
{
    std::wstring base, wide;
    if (!Utf8ToWide(basePath.c_str(), &base) || !Utf8ToWide(prefix, &wide))
        return;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((base + L"\\" + wide + L"*").c_str(), &entry);
    while (find != INVALID_HANDLE_VALUE) {
        wchar_t *end = NULL;
        // With the prefix "run-", "run-1234-ab" gives 1234 and stops at the dash, so process 1234
        // is asked about. "run-12x" stops at x and "run-abc" gives 0; both are left alone. If the
        // id has since gone to another process, the folder stays for a later call.
        unsigned long pid = std::wcstoul(entry.cFileName + wide.size(), &end, 10);
        // Reparse points are passed over, so that emptying a junction does not delete files in the
        // folder it leads to.
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && pid > 0 && end &&
            *end == L'-' && !IsRunning((DWORD)pid))
            RemoveFolder((base + L"\\").append(entry.cFileName));
        if (!FindNextFileW(find, &entry)) {
            FindClose(find);
            find = INVALID_HANDLE_VALUE;
        }
    }
}

int MakePrivateFolder(int base, const std::string &basePath, const char *prefix,
                      PrivateFolder *folder, std::string *why)
{
    folder->base = base;
    folder->fd = -1;
    std::string tag = prefix + std::to_string(GetCurrentProcessId()) + "-";
    char name[MAX_PATH];
    for (int attempt = 0; attempt < TEMP_NAME_ATTEMPTS; attempt++) {
        std::wstring wide;
        if (!MakeTempName(tag.c_str(), name, sizeof name) ||
            !Utf8ToWide((basePath + "\\" + name).c_str(), &wide)) {
            *why = std::strerror(ENAMETOOLONG);
            return 0;
        }
        // Creation fails when the name exists, so success means the folder is new; only a name
        // already taken leads to another attempt.
        if (CreateDirectoryW(wide.c_str(), NULL)) {
            // Here fd is just a mark that the folder exists, 0 for made and -1 for none, which
            // RemovePrivateFolder tests.
            folder->fd = 0;
            folder->name = name;
            folder->path = basePath + "\\" + name;
            return 1;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            *why = LastErrorText();
            return 0;
        }
    }
    *why = std::strerror(EEXIST);
    return 0;
}

std::string PathInFolder(const PrivateFolder &folder, const char *name)
{
    return folder.path + "\\" + name;
}

FILE *CreateInFolder(const PrivateFolder &folder, const char *name)
{
    std::wstring wide;
    if (!Utf8ToWide(PathInFolder(folder, name).c_str(), &wide))
        return NULL;
    // CREATE_NEW refuses an existing file, and the share mode of 0 keeps others from opening this
    // one until the stream is closed.
    HANDLE h =
        CreateFileW(wide.c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE) {
        errno = ErrnoForError(GetLastError());
        return NULL;
    }
    int fd = _open_osfhandle((intptr_t)h, _O_BINARY | _O_WRONLY);
    FILE *file = fd >= 0 ? _fdopen(fd, "wb") : NULL;
    // Once _open_osfhandle succeeds the descriptor owns the handle, so exactly one of the two is
    // closed.
    if (!file) {
        if (fd >= 0)
            _close(fd);
        else
            CloseHandle(h);
        errno = EIO;
    }
    return file;
}

void RemovePrivateFolder(PrivateFolder *folder)
{
    std::wstring wide;
    if (folder->fd < 0 || !Utf8ToWide(folder->path.c_str(), &wide))
        return;
    RemoveFolder(wide);
    // Cleared even when RemoveFolder gave up, so a second call does nothing; what remains is left
    // to a later RemoveAbandonedFolders.
    folder->fd = -1;
}
