// The launcher's private temporary folders (see privatefolder.h).
#include "privatefolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "tempname.h"

static const char *SYSTEM_TEMP = "/tmp";

// Why another user could change the open folder: empty when it is the
// caller's or root's and none else may write in it (unless it is sticky,
// where each may change only their own).
static std::string UnsafeBaseProblem(int folder)
{
    struct stat info;
    if (fstat(folder, &info) != 0)
        return std::strerror(errno);
    if (!S_ISDIR(info.st_mode))
        return "it is not a folder";
    if (info.st_uid != geteuid() && info.st_uid != 0)
        return "it belongs to user " + std::to_string(info.st_uid) + ", who could change it";
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) && !(info.st_mode & S_ISVTX)) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", (unsigned)(info.st_mode & 07777));
        return std::string("others may change what is in it (mode ") + mode +
               ", without the sticky bit)";
    }
    return "";
}

// The folder at path, open, when it is safe; otherwise -1, with *problem
// set and *unsafe telling whether it was opened and found unsafe.
static int OpenSafeBase(const std::string &path, std::string *problem, bool *unsafe)
{
    *unsafe = false;
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *problem = std::strerror(errno);
        return -1;
    }
    *problem = UnsafeBaseProblem(fd);
    if (problem->empty())
        return fd;
    *unsafe = true;
    close(fd);
    return -1;
}

int OpenTempBase(const std::string &wanted, std::string *used, std::string *note, std::string *why)
{
    bool unsafe = false;
    int fd = OpenSafeBase(wanted, why, &unsafe);
    *used = wanted;
    if (fd >= 0 || !unsafe || wanted == SYSTEM_TEMP)
        return fd;
    std::string passedOver = *why;
    fd = OpenSafeBase(SYSTEM_TEMP, why, &unsafe);
    if (fd < 0) {
        *why = passedOver;
        return -1;
    }
    *used = SYSTEM_TEMP;
    *note = passedOver;
    return fd;
}

// Removes every entry of the open folder fd; the folder holds only what
// the launcher put there, files.
static void EmptyFolder(int fd)
{
    int listing = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *d = listing >= 0 ? fdopendir(listing) : NULL;
    if (!d && listing >= 0)
        close(listing);
    while (dirent *e = d ? readdir(d) : NULL) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            unlinkat(fd, e->d_name, 0);
    }
    if (d)
        closedir(d);
}

// Whether name in base is still the folder open as fd.
static bool StillThere(int base, const char *name, int fd)
{
    struct stat there, open;
    return fstatat(base, name, &there, AT_SYMLINK_NOFOLLOW) == 0 && fstat(fd, &open) == 0 &&
           S_ISDIR(there.st_mode) && there.st_dev == open.st_dev && there.st_ino == open.st_ino;
}

// Empties the open, locked folder fd, and removes it as name in base if
// it is still there: a folder moved away is left, empty.
static void RemoveLocked(int base, const char *name, int fd)
{
    EmptyFolder(fd);
    if (StillThere(base, name, fd))
        unlinkat(base, name, AT_REMOVEDIR);
}

void CloseTempBase(int base)
{
    close(base);
}

void RemoveAbandonedFolders(int base, const std::string &, const char *prefix)
{
    int listing = openat(base, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *d = listing >= 0 ? fdopendir(listing) : NULL;
    if (!d && listing >= 0)
        close(listing);
    size_t length = std::strlen(prefix);
    while (dirent *e = d ? readdir(d) : NULL) {
        if (std::strncmp(e->d_name, prefix, length) != 0)
            continue;
        int fd = openat(base, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat info;
        if (fd < 0)
            continue;
        // A live launcher holds its folder's lock until it has removed it.
        if (fstat(fd, &info) == 0 && info.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0)
            RemoveLocked(base, e->d_name, fd);
        close(fd);
    }
    if (d)
        closedir(d);
}

int MakePrivateFolder(int base, const std::string &basePath, const char *prefix,
                      PrivateFolder *folder, std::string *why)
{
    folder->base = base;
    folder->fd = -1;
    std::string tag = prefix + std::to_string(getpid()) + "-";
    char name[FILE_NAME_MAX + 1];
    for (int attempt = 0; attempt < TEMP_NAME_ATTEMPTS; attempt++) {
        if (!MakeTempName(tag.c_str(), name, sizeof name)) {
            *why = std::strerror(ENAMETOOLONG);
            return 0;
        }
        if (mkdirat(base, name, 0700) != 0) {
            if (errno == EEXIST)
                continue;
            *why = std::strerror(errno);
            return 0;
        }
        int fd = openat(base, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            *why = std::strerror(errno);
            return 0;
        }
        // Another launcher may take the new folder for abandoned before it is
        // locked: it is then gone once the lock is had, and another is made.
        // Where the file system has no locks, no launcher can take one, and
        // none removes the folder.
        while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        if (StillThere(base, name, fd)) {
            folder->fd = fd;
            folder->name = name;
            folder->path = basePath + "/" + name;
            return 1;
        }
        close(fd);
    }
    *why = std::strerror(EEXIST);
    return 0;
}

std::string PathInFolder(const PrivateFolder &folder, const char *name)
{
    return folder.path + "/" + name;
}

FILE *CreateInFolder(const PrivateFolder &folder, const char *name)
{
    int fd = openat(folder.fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    FILE *file = fd >= 0 ? fdopen(fd, "wb") : NULL;
    if (!file && fd >= 0) {
        int e = errno;
        close(fd);
        errno = e;
    }
    return file;
}

void RemovePrivateFolder(PrivateFolder *folder)
{
    if (folder->fd < 0)
        return;
    RemoveLocked(folder->base, folder->name.c_str(), folder->fd);
    close(folder->fd);
    folder->fd = -1;
}
