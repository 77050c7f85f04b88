// Output files written whole or not at all: the bytes go to an unnamed
// temporary file in the target's folder (a named one beside it where the
// file system has none), reach the disk, and only then is the file named
// and renamed over the target. A target that exists keeps its permission
// bits, and as root its owner and group; one that is not a regular file (a
// device, a FIFO, a folder) or has other hard links is refused, never
// replaced; a symbolic link is written through where the system would
// follow it (not another user's link in a sticky folder that anyone may
// write in). The path is resolved once, through the descriptor of the
// folder found, and what is there is checked when the file is opened.
// Ended by a signal, the program leaves no temporary file and the target as
// it was.
#ifndef QEV_OUTFILE_H
#define QEV_OUTFILE_H

#include <climits>
#include <cstdio>
#include <string>

struct OutputFile {
    FILE *file;
    int folder;               // the target's folder, open; -1 when none
    char name[NAME_MAX + 1];  // what is renamed over, in the folder
    char temp[NAME_MAX + 1];  // the temporary file's name there; empty while it has none
    char target[PATH_MAX];    // for messages: the path, or where its link leads
};

// The folder a file at path goes in: "." for a bare name, "/" at the root.
std::string FolderOf(const char *path);

// Whether path can take an output file: its folder exists and nothing but a
// regular file (or a link the system would follow to one) is there. Returns
// 1, or 0 with *why set. A check before any work: the folder found is kept
// for the OpenOutputFile of the same path, which goes on from it and checks
// again what is there, without resolving the path a second time.
int CanWriteOutput(const char *path, std::string *why);

// Whether two paths, links followed, are the same file.
bool IsSameFile(const char *a, const char *b);

// Opens a new temporary file for path. Returns 0 (errno set) when it cannot,
// or when path can no longer take an output file.
int OpenOutputFile(const char *path, OutputFile *out);

// Ends the file: when ok and every write went through, it is synced and
// renamed over the target; otherwise it is removed. Returns 1 when the
// target now holds the new contents.
int FinishOutputFile(OutputFile *out, int ok);

#endif
