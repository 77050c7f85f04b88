// Input files on Windows (see inputfile.h): the UTF-8 name opened by its
// UTF-16 form, so that any name Windows can hold opens, whatever the ANSI
// code page; taken only when it is a file on a disk, so that a folder, a
// device (CON, NUL, COM1) or a pipe is refused at once, by its kind.
#include "inputfile.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "systemerror.h"
#include "widetext.h"

const char *KindOfFile(mode_t mode)
{
    if (S_ISREG(mode))
        return "a regular file";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    return "a file of an unknown kind";
}

// The kind of what an open handle h is, as a mode.
static mode_t ModeOf(HANDLE h)
{
    BY_HANDLE_FILE_INFORMATION info;
    switch (GetFileType(h)) {
    case FILE_TYPE_DISK:
        return GetFileInformationByHandle(h, &info) &&
                       (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                   ? S_IFDIR
                   : S_IFREG;
    case FILE_TYPE_PIPE:
        return S_IFIFO;
    case FILE_TYPE_CHAR:
        return S_IFCHR;
    default:
        return 0;
    }
}

FILE *OpenInputFile(const char *path, std::string *why)
{
    std::wstring wide;
    if (!Utf8ToWide(path, &wide)) {
        *why = std::strerror(EILSEQ);
        return NULL;
    }
    // Folders open only with backup semantics: then they are told by kind.
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (h == INVALID_HANDLE_VALUE) {
        *why = std::strerror(ErrnoForError(GetLastError()));
        return NULL;
    }
    mode_t mode = ModeOf(h);
    if (!S_ISREG(mode)) {
        *why = std::string("it is ") + KindOfFile(mode) + ", not a regular file";
        CloseHandle(h);
        return NULL;
    }
    int fd = _open_osfhandle((intptr_t)h, _O_RDONLY | _O_BINARY);
    FILE *file = fd >= 0 ? _fdopen(fd, "rb") : NULL;
    if (!file) {
        *why = std::strerror(errno);
        if (fd >= 0)
            _close(fd);
        else
            CloseHandle(h);
    }
    return file;
}
