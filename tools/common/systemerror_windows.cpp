// Windows' reasons as errno values (see systemerror.h).
#include "systemerror.h"

#include <windows.h>

#include <cerrno>
#include <cstring>

// A switch folds groups of Windows codes into one errno value, and SystemErrorText words that
// value, so codes in one group read alike: ERROR_SHARING_VIOLATION and ERROR_ACCESS_DENIED both
// give the text of EACCES. The code comes in as an argument; neither function reads GetLastError()
// itself.
int ErrnoForError(unsigned long error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
        return EINVAL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_INVALID_PARAMETER:
        return EINVAL;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    case ERROR_BUSY:
    case ERROR_PATH_BUSY:
        return EBUSY;
    case ERROR_MOD_NOT_FOUND:
        return ENOENT;
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
        return ENOEXEC;
    case ERROR_NO_UNICODE_TRANSLATION:
        return EILSEQ;
    // ERROR_SUCCESS (0) lands here too, so the caller must pass the code of a call that did fail.
    default:
        return EIO;
    }
}

std::string SystemErrorText(unsigned long error)
{
    int value = ErrnoForError(error);
    // Copied at once, since a later strerror call may overwrite its buffer. Code 31, not listed
    // above, gives EIO's words and then " (Windows error 31)".
    std::string text = std::strerror(value);
    // The code of an error no errno value stands for, to look up.
    if (value == EIO)
        text += " (Windows error " + std::to_string(error) + ")";
    return text;
}
