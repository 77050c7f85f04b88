// The launcher's private temporary folders on Windows (see privatefolder.h):
// in the user's own temporary folder, each tied to its launcher by a lock
// file in it, which the launcher holds open without delete sharing for as
// long as it runs. No other launcher can open that file to delete it
// meanwhile; the system closes it however the launcher ends, and the folder
// is then anyone's to remove, whatever process has its launcher's id.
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
static const DWORD REMOVE_PAUSE_MS = 100;
static const wchar_t *LOCK_NAME = L"launcher.lock";

static std::string LastErrorText(void)
{
    // Call this straight after the call that failed: another Windows call in between may overwrite
    // the thread's last error.
    return std::strerror(ErrnoForError(GetLastError()));
}

// The lock of folder, for this launcher alone (how: OPEN_ALWAYS to take a
// folder's, made when missing; CREATE_NEW for a new folder's), open as a
// descriptor whose handle the system closes, deleting the file, however
// the launcher ends; -1 when another launcher holds it, or the folder is
// gone.
static int TakeLock(const std::wstring &folder, DWORD how)
{
    HANDLE h = CreateFileW((folder + L"\\" + LOCK_NAME).c_str(), GENERIC_READ | DELETE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, how,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    int fd = _open_osfhandle((intptr_t)h, _O_RDONLY);
    if (fd < 0)
        CloseHandle(h);
    return fd;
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

// Deletes every file of the folder but its lock. Returns true when none
// is left.
static bool EmptyAllButLock(const std::wstring &folder)
{
    bool emptied = true;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    while (find != INVALID_HANDLE_VALUE) {
        std::wstring name = entry.cFileName;
        if (name != L"." && name != L".." && name != LOCK_NAME &&
            !DeleteFileW((folder + L"\\").append(name).c_str()))
            emptied = false;
        if (!FindNextFileW(find, &entry)) {
            FindClose(find);
            find = INVALID_HANDLE_VALUE;
        }
    }
    return emptied;
}

// Removes the folder whose lock (lock, open) this launcher holds, waiting a
// little for the last of the demo's handles on it to close: emptied while
// the lock is held, which then goes with it. A folder another launcher
// took meanwhile is not empty, and stays.
static void RemoveLocked(const std::wstring &folder, int lock)
{
    for (int attempt = 0; attempt < REMOVE_TRIES && !EmptyAllButLock(folder); attempt++)
        Sleep(REMOVE_PAUSE_MS);
    _close(lock);
    for (int attempt = 0;
         attempt < REMOVE_TRIES && !RemoveDirectoryW(folder.c_str()) &&
         GetLastError() != ERROR_DIR_NOT_EMPTY && GetLastError() != ERROR_FILE_NOT_FOUND &&
         GetLastError() != ERROR_PATH_NOT_FOUND;
         attempt++)
        Sleep(REMOVE_PAUSE_MS);
}

void RemoveAbandonedFolders(int, const std::string &basePath, const char *prefix)
{
    std::wstring base, wide;
    if (!Utf8ToWide(basePath.c_str(), &base) || !Utf8ToWide(prefix, &wide))
        return;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((base + L"\\" + wide + L"*").c_str(), &entry);
    while (find != INVALID_HANDLE_VALUE) {
        std::wstring folder = (base + L"\\").append(entry.cFileName);
        // Named as a launcher names them: a process id, then '-'.
        wchar_t *end = NULL;
        unsigned long pid = std::wcstoul(entry.cFileName + wide.size(), &end, 10);
        bool made = pid > 0 && end && *end == L'-' &&
                    (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                    !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
        int lock = made ? TakeLock(folder, OPEN_ALWAYS) : -1;
        // A live launcher holds its folder's lock until it has removed it.
        if (lock >= 0)
            RemoveLocked(folder, lock);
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
        if (CreateDirectoryW(wide.c_str(), NULL)) {
            // Another launcher may take the new folder for abandoned before
            // its lock is made: it then goes, and another is made.
            int lock = TakeLock(wide, CREATE_NEW);
            DWORD error = lock < 0 ? GetLastError() : 0;
            if (lock < 0 && (error == ERROR_FILE_EXISTS || error == ERROR_SHARING_VIOLATION ||
                             error == ERROR_PATH_NOT_FOUND))
                continue;
            if (lock < 0) {
                RemoveDirectoryW(wide.c_str());
                *why = std::strerror(ErrnoForError(error));
                return 0;
            }
            folder->fd = lock;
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
    if (folder->fd < 0)
        return;
    if (Utf8ToWide(folder->path.c_str(), &wide))
        RemoveLocked(wide, folder->fd);
    else
        _close(folder->fd);
    folder->fd = -1;
}
