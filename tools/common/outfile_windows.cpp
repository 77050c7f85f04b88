// Output files on Windows, written whole or not at all (see outfile.h): the
// bytes go to a new temporary file in the target's folder, under a name no
// one can guess, reach the disk, and only then is it moved over the target. Names are UTF-8, used
// in their UTF-16 form. A target that is a folder, a device or a file with other hard links is
// refused; a symbolic link is written through. Ended from its console (Ctrl-C, Ctrl-Break, the
// window closed), the tool leaves no temporary file and the target as it was.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "inputfile.h"
#include "outfile.h"
#include "systemerror.h"
#include "tempname.h"
#include "widetext.h"

// The temporary file being written, for the console's handler to remove: it
// runs on a thread of its own while the tool writes, and the tool writes
// one file at a time.
static wchar_t g_pendingTemp[MAX_PATH * 2];
static volatile LONG g_pending = 0;

// Marks the open temporary file for deletion (it was opened to allow that),
// so that the system removes it as the process ends; then lets the end go on.
static BOOL WINAPI RemovePendingAndStop(DWORD event)
{
    (void)event;
    if (InterlockedCompareExchange(&g_pending, 0, 1) == 1)
        DeleteFileW(g_pendingTemp);
    return FALSE;
}

static bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

std::string FolderOf(const char *path)
{
    std::string p(path);
    size_t slash = p.find_last_of("/\\");
    // A drive's own folder: "C:" for "C:name", "C:\" for "C:\name".
    size_t root = p.size() >= 2 && p[1] == ':' ? 2 : 0;
    if (slash == std::string::npos || slash < root)
        return root ? p.substr(0, 2) : ".";
    if (slash == root)
        return p.substr(0, root + 1);
    return p.substr(0, slash);
}

// An open handle on what path names, links followed, to ask about it;
// INVALID_HANDLE_VALUE (errno set) when it cannot be opened.
static HANDLE OpenToAsk(const char *path)
{
    std::wstring wide;
    if (!Utf8ToWide(path, &wide))
        return INVALID_HANDLE_VALUE;
    HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (h == INVALID_HANDLE_VALUE)
        errno = ErrnoForError(GetLastError());
    return h;
}

static bool IsFolder(const std::string &path)
{
    std::wstring wide;
    if (!Utf8ToWide(path.c_str(), &wide))
        return false;
    DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Where the file really goes: a symbolic link is followed to the file it
// names, so that the link stays a link. A path that names nothing yet, or
// no link, is its own target.
static std::string ResolveTarget(const char *path)
{
    std::wstring wide;
    if (!Utf8ToWide(path, &wide))
        return path;
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return path;
    HANDLE h = OpenToAsk(path);
    if (h == INVALID_HANDLE_VALUE)
        return path;
    wchar_t final[MAX_PATH * 2];
    DWORD n = GetFinalPathNameByHandleW(h, final, MAX_PATH * 2, FILE_NAME_NORMALIZED);
    CloseHandle(h);
    if (n == 0 || n >= MAX_PATH * 2)
        return path;
    const wchar_t *name = final;
    if (std::wcsncmp(name, L"\\\\?\\", 4) == 0 && name[5] == L':')
        name += 4;
    return WideToUtf8(name);
}

int CanWriteOutput(const char *path, std::string *why)
{
    std::string target = ResolveTarget(path);
    std::string folder = FolderOf(target.c_str());
    if (!IsFolder(folder)) {
        *why = target == path ? "there is no folder " + folder
                              : "it is a link to " + target + ", and there is no folder " + folder;
        return 0;
    }
    HANDLE h = OpenToAsk(target.c_str());
    if (h == INVALID_HANDLE_VALUE)
        return 1;  // nothing there yet, or nothing that can be asked: the write will say
    BY_HANDLE_FILE_INFORMATION info;
    bool known = GetFileInformationByHandle(h, &info) != 0;
    DWORD type = GetFileType(h);
    CloseHandle(h);
    if (known && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *why = "it is a folder";
        return 0;
    }
    if (!known || type != FILE_TYPE_DISK) {
        *why = std::string("it is ") +
               KindOfFile(type == FILE_TYPE_PIPE   ? S_IFIFO
                          : type == FILE_TYPE_CHAR ? S_IFCHR
                                                   : 0) +
               ", not a regular file";
        return 0;
    }
    if (info.nNumberOfLinks > 1) {
        *why = "it has " + std::to_string(info.nNumberOfLinks) +
               " hard links, which a new file in its place would part";
        return 0;
    }
    return 1;
}

bool IsSameFile(const char *a, const char *b)
{
    HANDLE one = OpenToAsk(a);
    if (one == INVALID_HANDLE_VALUE)
        return false;
    HANDLE other = OpenToAsk(b);
    BY_HANDLE_FILE_INFORMATION x, y;
    bool same = other != INVALID_HANDLE_VALUE && GetFileInformationByHandle(one, &x) &&
                GetFileInformationByHandle(other, &y) &&
                x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
                x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
    CloseHandle(one);
    if (other != INVALID_HANDLE_VALUE)
        CloseHandle(other);
    return same;
}

// The temporary file's whole path, from the target's folder and out->temp.
static std::string TempPath(const OutputFile *out)
{
    std::string folder = FolderOf(out->target);
    bool joined = IsSeparator(folder.back()) || folder.back() == ':';
    return folder + (joined ? "" : "\\") + out->temp;
}

// A new file beside the target, its name in out->temp, open for writing and
// for the console's handler to delete. Returns its handle, or
// INVALID_HANDLE_VALUE with errno set.
static HANDLE CreateTemp(OutputFile *out)
{
    for (int attempt = 0; attempt < TEMP_NAME_ATTEMPTS; attempt++) {
        std::wstring wide;
        if (!MakeTempName(".qev-", out->temp, sizeof out->temp) ||
            !Utf8ToWide(TempPath(out).c_str(), &wide) ||
            wide.size() >= sizeof g_pendingTemp / sizeof g_pendingTemp[0]) {
            out->temp[0] = '\0';
            errno = ENAMETOOLONG;
            return INVALID_HANDLE_VALUE;
        }
        HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, NULL, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, NULL);
        if (h != INVALID_HANDLE_VALUE) {
            std::wcscpy(g_pendingTemp, wide.c_str());
            InterlockedExchange(&g_pending, 1);
            return h;
        }
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            out->temp[0] = '\0';
            errno = ErrnoForError(error);
            return INVALID_HANDLE_VALUE;
        }
    }
    out->temp[0] = '\0';
    errno = EEXIST;
    return INVALID_HANDLE_VALUE;
}

int OpenOutputFile(const char *path, OutputFile *out)
{
    out->file = NULL;
    out->folder = -1;
    out->temp[0] = '\0';
    out->name[0] = '\0';
    std::string why;
    if (!CanWriteOutput(path, &why)) {
        errno = EINVAL;
        return 0;
    }
    std::string target = ResolveTarget(path);
    if (target.size() >= sizeof out->target) {
        errno = ENAMETOOLONG;
        return 0;
    }
    std::strcpy(out->target, target.c_str());
    size_t slash = target.find_last_of("/\\:");
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.size() >= sizeof out->name) {
        errno = ENAMETOOLONG;
        return 0;
    }
    std::strcpy(out->name, name.c_str());
    static bool caught = false;
    if (!caught)
        SetConsoleCtrlHandler(RemovePendingAndStop, TRUE);
    caught = true;
    HANDLE h = CreateTemp(out);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    int fd = _open_osfhandle((intptr_t)h, _O_WRONLY | _O_BINARY);
    out->file = fd >= 0 ? _fdopen(fd, "wb") : NULL;
    if (!out->file) {
        int saved = errno;
        if (fd >= 0)
            _close(fd);
        else
            CloseHandle(h);
        FinishOutputFile(out, 0);
        errno = saved;
        return 0;
    }
    return 1;
}

int FinishOutputFile(OutputFile *out, int ok)
{
    int saved = errno;
    if (out->file && (std::fflush(out->file) != 0 || std::ferror(out->file) ||
                      _commit(_fileno(out->file)) != 0)) {
        saved = errno ? errno : EIO;
        ok = 0;
    }
    if (out->file && std::fclose(out->file) != 0 && ok) {
        saved = errno;
        ok = 0;
    }
    out->file = NULL;
    std::wstring temp, target;
    if (out->temp[0])
        Utf8ToWide(TempPath(out).c_str(), &temp);
    Utf8ToWide(out->target, &target);
    if (ok && !MoveFileExW(temp.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        saved = ErrnoForError(GetLastError());
        ok = 0;
    }
    if (!ok && out->temp[0])
        DeleteFileW(temp.c_str());
    InterlockedExchange(&g_pending, 0);
    errno = saved;
    return ok;
}
