// Output files on Windows, written whole or not at all (see outfile.h): the
// bytes go to a new temporary file in the target's folder, under a name no
// one can guess, reach the disk, and only then is it moved over the target.
// Names are UTF-8, used in their UTF-16 form (windowspath.h).
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>

#include "filekind.h"
#include "outfile.h"
#include "systemerror.h"
#include "tempname.h"
#include "widetext.h"
#include "windowspath.h"

// The longest path Windows takes, in UTF-16 units, with its end.
static const size_t WIDE_PATH_MAX = 32768;

// The temporary file being written, for the console's handler to remove: it
// runs on a thread of its own while the tool writes, and the tool writes
// one file at a time.
static wchar_t g_pendingTemp[WIDE_PATH_MAX];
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
    size_t root = RootLength(p);
    size_t slash = p.find_last_of("/\\");
    if (slash == std::string::npos || slash < root)
        return root ? p.substr(0, root) : ".";
    return p.substr(0, slash);
}

static int Refuse(std::string *why, const std::string &reason, int error)
{
    *why = reason;
    errno = error;
    return 0;
}

// An open handle on what path names, links followed, to ask about it;
// INVALID_HANDLE_VALUE (errno set) when it cannot be opened.
static HANDLE OpenToAsk(const char *path)
{
    std::wstring wide;
    if (!SystemPath(path, &wide))
        return INVALID_HANDLE_VALUE;
    HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (h == INVALID_HANDLE_VALUE)
        errno = ErrnoForError(GetLastError());
    return h;
}

static DWORD AttributesOf(const std::string &path)
{
    std::wstring wide;
    return SystemPath(path.c_str(), &wide) ? GetFileAttributesW(wide.c_str())
                                           : INVALID_FILE_ATTRIBUTES;
}

// Where the file really goes, into *target: a symbolic link is followed to
// the file it names, so that the link stays a link. A path that names
// nothing yet, or no link, is its own target. Returns 0, *why and errno
// set, when where a link leads cannot be said as UTF-8.
static int ResolveTarget(const char *path, std::string *target, std::string *why)
{
    *target = path;
    DWORD attributes = AttributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return 1;
    HANDLE h = OpenToAsk(path);
    if (h == INVALID_HANDLE_VALUE)
        return 1;
    std::wstring final(WIDE_PATH_MAX, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, &final[0], (DWORD) final.size(), FILE_NAME_NORMALIZED);
    CloseHandle(h);
    if (n == 0 || n >= final.size())
        return 1;
    final.resize(n);
    // A drive's path reads as the user would write it; \\?\ comes back where
    // it is long (SystemPath).
    const wchar_t *name = final.c_str();
    if (final.compare(0, 4, L"\\\\?\\") == 0 && final.size() > 5 && final[5] == L':')
        name += 4;
    *target = WideToUtf8(name);
    if (target->empty())
        return Refuse(why, "it is a link whose target's name is not valid Unicode", EILSEQ);
    return 1;
}

// What is at target, the path ResolveTarget found for path: its folder must
// exist, and nothing but a regular file of one link be there. Returns 1, or
// 0 with *why and errno set, as the POSIX side sets them.
static int CheckTarget(const char *path, const std::string &target, std::string *why)
{
    std::string folder = FolderOf(target.c_str());
    DWORD attributes = AttributesOf(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Refuse(why,
                      target == path
                          ? "there is no folder " + folder
                          : "it is a link to " + target + ", and there is no folder " + folder,
                      ENOENT);
    if (IsDeviceName(target.c_str()))
        return Refuse(why, NotARegularFile(FILEKIND_CHARACTER_DEVICE), EEXIST);
    HANDLE h = OpenToAsk(target.c_str());
    if (h == INVALID_HANDLE_VALUE)
        return 1;  // nothing there yet, or nothing that can be asked: the write will say
    BY_HANDLE_FILE_INFORMATION info;
    bool known = GetFileInformationByHandle(h, &info) != 0;
    FileKind kind = KindOfHandle(h);
    CloseHandle(h);
    if (kind == FILEKIND_FOLDER)
        return Refuse(why, "it is a folder", EEXIST);
    if (!known || kind != FILEKIND_REGULAR)
        return Refuse(why, NotARegularFile(known ? kind : FILEKIND_UNKNOWN), EEXIST);
    if (info.nNumberOfLinks > 1)
        return Refuse(why,
                      "it has " + std::to_string(info.nNumberOfLinks) +
                          " hard links, which a new file in its place would part",
                      EMLINK);
    return 1;
}

int CanWriteOutput(const char *path, OutputCheck *check, std::string *why)
{
    check->path = path;
    check->target.clear();
    check->folder = -1;
    check->name[0] = '\0';
    std::string target;
    if (!ResolveTarget(path, &target, why) || !CheckTarget(path, target, why))
        return 0;
    check->target = target;
    return 1;
}

void DropOutputCheck(OutputCheck *check)
{
    check->target.clear();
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
    std::string folder = FolderOf(out->target.c_str());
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
        if (!MakeTempName(TEMP_PREFIX, out->temp, sizeof out->temp) ||
            !SystemPath(TempPath(out).c_str(), &wide)) {
            out->temp[0] = '\0';
            return INVALID_HANDLE_VALUE;
        }
        if (wide.size() >= WIDE_PATH_MAX) {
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

int OpenOutputFile(const char *path, OutputFile *out, OutputCheck *check)
{
    out->file = NULL;
    out->folder = -1;
    out->temp[0] = '\0';
    out->name[0] = '\0';
    std::string why, target;
    if (check && !check->target.empty() && check->path == path)
        target = check->target;
    else if (!ResolveTarget(path, &target, &why))
        return 0;
    if (check)
        DropOutputCheck(check);
    // What is there now is checked again; a refusal keeps its errno.
    if (!CheckTarget(path, target, &why))
        return 0;
    out->target = target;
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
        SystemPath(TempPath(out).c_str(), &temp);
    SystemPath(out->target.c_str(), &target);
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
