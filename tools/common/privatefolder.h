// The launcher's private temporary folders: made in a base folder no other
// user can change, and created, filled and emptied only through descriptors
// (of the base and of the folder made), so that a folder swapped for a link
// sends nothing anywhere else. Each is locked for as long as its launcher
// runs; a later launcher removes only those whose lock it can take, so that
// a live one is never removed, whatever PID namespace it runs in.
#ifndef QEV_PRIVATEFOLDER_H
#define QEV_PRIVATEFOLDER_H

#include <climits>
#include <string>

struct PrivateFolder {
    int base;                 // the base folder, open; -1 when none
    int fd;                   // the private folder, open and locked; -1 when none
    char name[NAME_MAX + 1];  // its name in the base
    std::string path;         // for messages and for children: base/name
};

// Opens the base folder: wanted when it is safe; when another user could
// change it, the system's /tmp instead, with *note saying why wanted was
// passed over. Returns the open folder, or -1 with *why set. *used is the
// folder's path.
int OpenTempBase(const std::string &wanted, std::string *used, std::string *note, std::string *why);

// Removes the folders named prefix... in base that are the caller's and
// whose launcher is gone: their lock can be taken.
void RemoveAbandonedFolders(int base, const char *prefix);

// Makes a new folder prefix + tag + random characters in base, mode 0700,
// and locks it. Returns 1, or 0 with errno set.
int MakePrivateFolder(int base, const std::string &basePath, const std::string &prefix,
                      PrivateFolder *folder);

// Removes what is in the folder and then the folder, if it is still the one
// made; the lock goes with it.
void RemovePrivateFolder(PrivateFolder *folder);

#endif
