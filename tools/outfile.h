// Output files written whole or not at all: the bytes go to a temporary file
// beside the target, which is renamed over it only once they are all written.
#ifndef QEV_OUTFILE_H
#define QEV_OUTFILE_H

#include <cstdio>
#include <string>

// The folder a file at path goes in: "." for a bare name, "/" at the root.
std::string FolderOf(const char *path);

// Opens a new temporary file in the folder of path; its name goes to *temp.
// Returns NULL when the folder cannot take it.
FILE *OpenOutputFile(const char *path, std::string *temp);

// Closes file and renames temp to path when ok and every write went through;
// otherwise removes temp. Returns 1 when path now holds the new contents.
int FinishOutputFile(FILE *file, const std::string &temp, const char *path, int ok);

#endif
