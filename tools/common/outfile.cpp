// Output files written whole or not at all (see outfile.h).
#include "outfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "stopsignals.h"

// The temporary file being written, for the signal handler to remove. A
// handler is given nothing but the signal, so this one path is kept where it
// can see it; the tool writes one file at a time.
static char g_pendingTemp[PATH_MAX];
static volatile sig_atomic_t g_pending = 0;

static void RemovePendingAndStop(int signal)
{
    if (g_pending)
        unlink(g_pendingTemp);
    EndBySignal(signal);
}

std::string FolderOf(const char *path)
{
    std::string p(path);
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
}

// Where the file really goes: each link is followed to the path it names,
// which need not exist yet (a dangling link is written through), so that a
// link stays a link. Returns 0 with errno set when the links go round.
static int ResolveTarget(const char *path, std::string *target)
{
    static const int MAX_HOPS = 40;
    std::string p = path;
    for (int hop = 0; hop < MAX_HOPS; hop++) {
        struct stat info;
        if (lstat(p.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            *target = p;
            return 1;
        }
        char link[PATH_MAX];
        ssize_t n = readlink(p.c_str(), link, sizeof link - 1);
        if (n < 0)
            return 0;
        link[n] = '\0';
        p = link[0] == '/' ? std::string(link) : FolderOf(p.c_str()) + "/" + link;
    }
    errno = ELOOP;
    return 0;
}

int CanWriteOutput(const char *path, std::string *why)
{
    std::string target;
    if (!ResolveTarget(path, &target)) {
        *why = std::string("its links cannot be followed (") + std::strerror(errno) + ")";
        return 0;
    }
    std::string folder = FolderOf(target.c_str());
    struct stat info;
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *why = target == path ? "there is no folder " + folder
                              : "it is a link to " + target + ", and there is no folder " + folder;
        return 0;
    }
    if (stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        *why = S_ISDIR(info.st_mode) ? "it is a folder" : "it exists and is not a regular file";
        return 0;
    }
    if (stat(target.c_str(), &info) == 0 && info.st_nlink > 1) {
        *why = "it has " + std::to_string(info.st_nlink) +
               " hard links, which a new file in its place would part";
        return 0;
    }
    return 1;
}

bool IsSameFile(const char *a, const char *b)
{
    struct stat one, other;
    return stat(a, &one) == 0 && stat(b, &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}

// The target's permission bits when it exists; otherwise those of any new
// file the user creates.
static mode_t ModeFor(const char *target)
{
    struct stat info;
    if (stat(target, &info) == 0)
        return info.st_mode & 07777;
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The owner and group a replaced file keeps: as root the new file would
// be root's, locking its owner out. Returns 0 when it cannot be kept.
static int KeepOwner(int fd, const char *target)
{
    struct stat info;
    if (stat(target, &info) != 0)
        return 1;  // a new file: the user's own
    if (geteuid() == 0)
        return fchown(fd, info.st_uid, info.st_gid) == 0;
    // Another user's file can only become ours; a group of ours is kept.
    if (info.st_gid != getegid() && fchown(fd, (uid_t)-1, info.st_gid) != 0)
        errno = 0;
    return 1;
}

// A named temporary file beside the target, for a file system that has no
// unnamed ones: the signal handler removes it.
static int OpenNamedTemp(OutputFile *out)
{
    std::string name = FolderOf(out->target) + "/.qev-XXXXXX";
    if (name.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    sigset_t saved;
    HoldStopSignals(&saved);
    std::strcpy(out->temp, name.c_str());
    int fd = mkstemp(out->temp);
    if (fd >= 0) {
        std::strcpy(g_pendingTemp, out->temp);
        g_pending = 1;
    }
    RestoreSignalMask(&saved);
    return fd;
}

int OpenOutputFile(const char *path, OutputFile *out)
{
    out->file = NULL;
    out->temp[0] = '\0';
    std::string why;
    if (!CanWriteOutput(path, &why)) {
        errno = EINVAL;
        return 0;
    }
    std::string target;
    if (!ResolveTarget(path, &target))
        return 0;
    if (target.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return 0;
    }
    std::strcpy(out->target, target.c_str());
    static bool caught = false;
    if (!caught)
        CatchStopSignals(RemovePendingAndStop);
    caught = true;
    // An unnamed file has nothing to leave behind, whatever ends the tool;
    // it gets a name only once it is whole.
    mode_t mode = ModeFor(out->target);
    int fd = open(FolderOf(out->target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
        fd = OpenNamedTemp(out);
    if (fd < 0)
        return 0;
    out->file = fchmod(fd, mode) == 0 && KeepOwner(fd, out->target) ? fdopen(fd, "wb") : NULL;
    if (!out->file) {
        int saved = errno;
        close(fd);
        FinishOutputFile(out, 0);
        errno = saved;
        return 0;
    }
    return 1;
}

// A rename is on the disk once its folder is. Returns 0, errno set, when
// that cannot be made sure of.
static int SyncFolder(const char *target)
{
    int fd = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return 0;
    int synced = fsync(fd) == 0;
    int saved = errno;
    close(fd);
    errno = saved;
    return synced;
}

// Gives the whole unnamed file fd a name beside the target, in out->temp,
// to rename over it: through /proc, or by the descriptor itself where a
// process may (root). Returns 0, errno set, when neither is possible.
static int NameUnnamed(int fd, OutputFile *out)
{
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    std::string folder = FolderOf(out->target);
    for (unsigned attempt = 0; attempt < 100; attempt++) {
        char name[32];
        std::snprintf(name, sizeof name, "/.qev-%06x",
                      (unsigned)(getpid() * 7919u + attempt * 104729u) & 0xFFFFFFu);
        std::string path = folder + name;
        if (path.size() >= PATH_MAX) {
            errno = ENAMETOOLONG;
            return 0;
        }
        std::strcpy(out->temp, path.c_str());
        if (linkat(AT_FDCWD, proc, AT_FDCWD, out->temp, AT_SYMLINK_FOLLOW) == 0 ||
            (errno != EEXIST && linkat(fd, "", AT_FDCWD, out->temp, AT_EMPTY_PATH) == 0))
            return 1;
        if (errno != EEXIST)
            return 0;
    }
    return 0;
}

int FinishOutputFile(OutputFile *out, int ok)
{
    bool unnamed = out->temp[0] == '\0';
    int saved = errno;
    if (out->file &&
        (std::fflush(out->file) != 0 || std::ferror(out->file) || fsync(fileno(out->file)) != 0)) {
        saved = errno;
        ok = 0;
    }
    sigset_t mask;
    HoldStopSignals(&mask);
    // An unnamed file is named and renamed with the signals held, so that
    // only SIGKILL in these few calls could leave the name behind.
    if (ok && unnamed && out->file && !NameUnnamed(fileno(out->file), out)) {
        saved = errno;
        ok = 0;
        out->temp[0] = '\0';
    }
    if (ok && std::rename(out->temp, out->target) != 0) {
        saved = errno;
        ok = 0;
    }
    if (!ok && out->temp[0])
        unlink(out->temp);
    g_pending = 0;
    RestoreSignalMask(&mask);
    if (out->file && std::fclose(out->file) != 0 && ok) {
        saved = errno;
        ok = 0;
    }
    out->file = NULL;
    if (ok && !SyncFolder(out->target))
        return 0;  // renamed, but not surely on the disk: errno says why
    errno = saved;
    return ok;
}
