// The launcher's private temporary folders: one a launcher, named for it
// (its process id, then random characters), made in a base folder no other
// user can change, removed when it ends. Each is locked for as long as its
// launcher runs (on POSIX systems the folder itself, by flock; on Windows a
// file in it, held open without delete sharing), and a later launcher
// removes those whose lock it can take, whatever process has the id in
// their names (a PID namespace, or Wine, or Windows reusing ids). On POSIX
// systems each is made, filled and emptied only through descriptors, so
// that a folder swapped for a link sends nothing anywhere else; on Windows
// it is made in the user's own temporary folder.
#ifndef QEV_PRIVATEFOLDER_H
#define QEV_PRIVATEFOLDER_H

#include <cstdio>
#include <string>

struct PrivateFolder {
    int base;          // the base folder, open (a descriptor; 0 where there is none)
    int fd;            // the folder (Windows: its lock file), open and locked; -1 when none
    std::string name;  // its name in the base
    std::string path;  // for messages and for children: base/name
};

// Opens the base folder: wanted when it is safe; when another user could
// change it, the system's own instead, with *note saying why wanted was
// passed over. Returns the open folder, or -1 with *why set. *used is the
// folder's path.
int OpenTempBase(const std::string &wanted, std::string *used, std::string *note, std::string *why);
void CloseTempBase(int base);

// Removes the folders named prefix... in base that are the caller's and
// whose lock no launcher holds.
void RemoveAbandonedFolders(int base, const std::string &basePath, const char *prefix);

// Makes a new folder prefix + process id + "-" + random characters in base,
// that only the caller may use. Returns 1, or 0 with *why set.
int MakePrivateFolder(int base, const std::string &basePath, const char *prefix,
                      PrivateFolder *folder, std::string *why);

// The path of name in the folder, for messages and for children.
std::string PathInFolder(const PrivateFolder &folder, const char *name);

// Opens name in the folder as a new file to write; NULL, errno set, when
// it cannot, or when name is there already.
FILE *CreateInFolder(const PrivateFolder &folder, const char *name);

// Removes what is in the folder and then the folder, if it is still the one
// made; a lock goes with it.
void RemovePrivateFolder(PrivateFolder *folder);

#endif
