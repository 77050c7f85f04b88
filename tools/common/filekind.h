// The kinds of file a path can name, and their words in messages: the same
// words on every system, each system telling the kind its own way
// (KindOfMode in inputfile.cpp, KindOfHandle in windowspath_windows.cpp).
#ifndef QEV_FILEKIND_H
#define QEV_FILEKIND_H

#include <string>

enum FileKind {
    FILEKIND_REGULAR,
    FILEKIND_FOLDER,
    FILEKIND_FIFO,
    FILEKIND_CHARACTER_DEVICE,
    FILEKIND_BLOCK_DEVICE,
    FILEKIND_SOCKET,
    FILEKIND_LINK,
    FILEKIND_UNKNOWN
};

// The kind for a message: "a FIFO", "a character device", "a folder", ...
const char *KindOfFile(FileKind kind);

// Why a file of that kind is refused where a regular file is wanted: "it is
// a FIFO, not a regular file".
std::string NotARegularFile(FileKind kind);

#endif
