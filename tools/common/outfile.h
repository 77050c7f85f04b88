// Output files written whole or not at all: the bytes go to a temporary
// file in the target's folder, reach the disk, and only then does it take
// the target's place. A target that is not a regular file (a folder, a
// device, a FIFO) or has other hard links is refused, never replaced; a
// symbolic link is written through, so that it stays a link.
//
// What each system keeps besides:
// - POSIX (outfile.cpp): the temporary file is unnamed (a named one, under
//   a name no one can guess, where the file system has none) and is named
//   only once whole, so that nothing is left behind whatever ends the
//   program; ended by a signal, it leaves the target as it was. A target
//   that exists keeps its permission bits, and as root its owner and
//   group. A link is followed only where the system would follow it (not
//   another user's link in a sticky folder that anyone may write in). The
//   path is resolved once, through the descriptor of the folder found, and
//   what is there is checked again when the file is opened.
// - Windows (outfile_windows.cpp): the temporary file is named from the
//   start, under a name no one can guess, and removed when the program is
//   ended from its console (Ctrl-C, Ctrl-Break, the window closed); one
//   ended by force (TerminateProcess, "End task") leaves it behind. The new
//   file takes the folder's permissions, not the replaced file's. A
//   device's name (CON, NUL, COM1, with any extension) is refused as the
//   device, and a path of any length is written, in the \\?\ form when
//   long. The path's links are resolved once, by the check; when the file
//   is opened, what is there is asked again by path, and the move over the
//   target is by path: a folder on the way swapped meanwhile is followed.
//
// Errors: a function that fails returns 0 with errno set; a check also says
// why, in words, and the open that follows it fails with the same errno.
#ifndef QEV_OUTFILE_H
#define QEV_OUTFILE_H

#include <cstdio>
#include <string>

#include "tempname.h"

struct OutputFile {
    FILE *file;
    int folder;                    // POSIX: the target's folder, open; -1 when none
    char name[FILE_NAME_MAX + 1];  // POSIX: what is renamed over, in the folder
    char temp[FILE_NAME_MAX + 1];  // the temporary file's name there; empty while it has none
    std::string target;            // the path written, or where its link leads; for messages
};

// What a check of a path found, for the open that follows it, which goes
// on from there rather than resolving the path again.
struct OutputCheck {
    std::string path;              // the path checked
    std::string target;            // where it leads, links followed; empty when refused
    int folder;                    // POSIX: the target's folder, open; -1 when none
    char name[FILE_NAME_MAX + 1];  // POSIX: the target's name in it
};

// The folder a file at path goes in: "." for a bare name, the root itself
// ("/"; "C:\", "\\?\C:\", "\\server\share\" on Windows) for a file at a root.
std::string FolderOf(const char *path);

// Whether path can take an output file: its folder exists and nothing but a
// regular file (or a link the system would follow to one) is there. Returns
// 1, or 0 with *why set. A check before any work: what it found is in
// *check, for the OpenOutputFile of the same path, which goes on from it and
// checks again what is there; DropOutputCheck when none follows.
int CanWriteOutput(const char *path, OutputCheck *check, std::string *why);
void DropOutputCheck(OutputCheck *check);

// Whether two paths, links followed, are the same file.
bool IsSameFile(const char *a, const char *b);

// Opens a new temporary file for path, from check when it is the check of
// path (which it then drops), else resolving path itself. Returns 0 (errno
// set) when it cannot, or when path can no longer take an output file.
int OpenOutputFile(const char *path, OutputFile *out, OutputCheck *check = NULL);

// Ends the file: when ok and every write went through, it is synced and
// takes the target's place; otherwise it is removed. Returns 1 when the
// target now holds the new contents.
int FinishOutputFile(OutputFile *out, int ok);

#endif
