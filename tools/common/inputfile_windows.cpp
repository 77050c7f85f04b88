// Input files on Windows (see inputfile.h): the UTF-8 name opened by its
// UTF-16 form, so that any name Windows can hold opens, whatever the ANSI
// code page, and a long one in the \\?\ form; taken only when it is a file
// on a disk, so that a folder, a device (CON, NUL, COM1) or a pipe is
// refused at once, by its kind.
#include "inputfile.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "systemerror.h"
#include "windowspath.h"

// Refuses with the reason for a file of kind.
static FILE *RefuseKind(FileKind kind, std::string *why)
{
    *why = NotARegularFile(kind);
    errno = EINVAL;
    return NULL;
}

FILE *OpenInputFile(const char *path, std::string *why)
{
    if (IsDeviceName(path))
        return RefuseKind(FILEKIND_CHARACTER_DEVICE, why);
    std::wstring wide;
    if (!SystemPath(path, &wide)) {
        *why = std::strerror(EILSEQ);
        return NULL;
    }
    // Folders open only with backup semantics: then they are told by kind.
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (h == INVALID_HANDLE_VALUE) {
        errno = ErrnoForError(GetLastError());
        *why = std::strerror(errno);
        return NULL;
    }
    FileKind kind = KindOfHandle(h);
    if (kind != FILEKIND_REGULAR) {
        CloseHandle(h);
        return RefuseKind(kind, why);
    }
    int fd = _open_osfhandle((intptr_t)h, _O_RDONLY | _O_BINARY);
    FILE *file = fd >= 0 ? _fdopen(fd, "rb") : NULL;
    if (!file) {
        int error = errno;
        *why = std::strerror(error);
        if (fd >= 0)
            _close(fd);
        else
            CloseHandle(h);
        errno = error;
    }
    return file;
}
