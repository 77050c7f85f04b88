// The words for the kinds of file (see filekind.h).
#include "filekind.h"

// Turns a file kind into a phrase with its article, which NotARegularFile sets into the refusal
// users read.
const char *KindOfFile(FileKind kind)
{
    switch (kind) {
    case FILEKIND_REGULAR:
        return "a regular file";
    case FILEKIND_FOLDER:
        return "a folder";
    case FILEKIND_FIFO:
        return "a FIFO";
    case FILEKIND_CHARACTER_DEVICE:
        return "a character device";
    case FILEKIND_BLOCK_DEVICE:
        return "a block device";
    case FILEKIND_SOCKET:
        return "a socket";
    case FILEKIND_LINK:
        return "a symbolic link";
    case FILEKIND_UNKNOWN:
        break;
    }
    // Reached for FILEKIND_UNKNOWN and for a value outside the enum, so the result is never NULL.
    return "a file of an unknown kind";
}

std::string NotARegularFile(FileKind kind)
{
    return std::string("it is ") + KindOfFile(kind) + ", not a regular file";
}
