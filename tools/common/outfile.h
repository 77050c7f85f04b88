// Output files written whole or not at all: the bytes go to a temporary file
// beside the target, reach the disk, and only then is the file renamed over
// the target. A target that exists keeps its permission bits; one that is
// not a regular file (a device, a FIFO, a folder) is refused, never replaced;
// a symbolic link is written through. Stopped by SIGINT, SIGTERM or SIGHUP,
// the program removes the temporary file and leaves the target as it was.
#ifndef QEV_OUTFILE_H
#define QEV_OUTFILE_H

#include <climits>
#include <cstdio>
#include <string>

struct OutputFile {
    FILE *file;
    char temp[PATH_MAX];    // the temporary file
    char target[PATH_MAX];  // what is renamed over: the path, or where its link leads
};

// The folder a file at path goes in: "." for a bare name, "/" at the root.
std::string FolderOf(const char *path);

// Whether path can take an output file: its folder exists and nothing but a
// regular file (or a link to one) is there. Returns 1, or 0 with *why set.
int CanWriteOutput(const char *path, std::string *why);

// Opens a new temporary file for path. Returns 0 (errno set) when it cannot.
int OpenOutputFile(const char *path, OutputFile *out);

// Ends the file: when ok and every write went through, it is synced and
// renamed over the target; otherwise it is removed. Returns 1 when the
// target now holds the new contents.
int FinishOutputFile(OutputFile *out, int ok);

#endif
