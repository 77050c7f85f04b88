// Input files taken only when they are regular files (see inputfile.h).
#include "inputfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Opens a path first and judges it afterwards, from the mode fstat gives for the open descriptor,
// so the file checked is the very one read even if the path is changed meanwhile. KindOfMode
// supplies the kind for the refusal.
FileKind KindOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return FILEKIND_REGULAR;
    if (S_ISDIR(mode))
        return FILEKIND_FOLDER;
    if (S_ISFIFO(mode))
        return FILEKIND_FIFO;
    if (S_ISCHR(mode))
        return FILEKIND_CHARACTER_DEVICE;
    if (S_ISBLK(mode))
        return FILEKIND_BLOCK_DEVICE;
    if (S_ISSOCK(mode))
        return FILEKIND_SOCKET;
    if (S_ISLNK(mode))
        return FILEKIND_LINK;
    return FILEKIND_UNKNOWN;
}

FILE *OpenInputFile(const char *path, std::string *why)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer, maybe forever.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *why = std::strerror(errno);
        return NULL;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        // Kept because strerror and close may change errno, which the caller is to find set.
        int error = errno;
        *why = std::strerror(error);
        close(fd);
        errno = error;
        return NULL;
    }
    if (!S_ISREG(info.st_mode)) {
        *why = NotARegularFile(KindOfMode(info.st_mode));
        close(fd);
        errno = EINVAL;
        return NULL;
    }
    // The non-blocking flag was for the open alone; the other status flags are kept as they are.
    int flags = fcntl(fd, F_GETFL);
    FILE *file =
        flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 ? fdopen(fd, "rb") : NULL;
    // A failed fdopen leaves the descriptor ours to close; after success, fclose on the stream
    // closes it.
    if (!file) {
        int error = errno;
        *why = std::strerror(error);
        close(fd);
        errno = error;
    }
    return file;
}
