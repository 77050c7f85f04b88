// Output files written whole or not at all (see outfile.h).
#include "outfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "inputfile.h"
#include "stopsignals.h"
#include "tempname.h"

static const int MAX_LINK_HOPS = 40;

// The temporary file being written, for the signal handler to remove. A
// handler is given nothing but the signal, so this one name and its folder
// are kept where it can see them; the tool writes one file at a time.
static char g_pendingTemp[FILE_NAME_MAX + 1];
static volatile sig_atomic_t g_pendingFolder = -1;

static void RemovePendingAndStop(int signal)
{
    if (g_pendingFolder >= 0)
        unlinkat(g_pendingFolder, g_pendingTemp, 0);
    EndBySignal(signal);
}

std::string FolderOf(const char *path)
{
    std::string p(path);
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
}

static std::string NameOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

static int OpenFolder(int from, const std::string &path)
{
    return openat(from, FolderOf(path.c_str()).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The rule of the system's fs.protected_symlinks: in a sticky folder that
// anyone may write in, a link is followed only by its owner or when the
// folder's owner made it; any other user could have put it there.
static bool MayFollow(const struct stat &folder, const struct stat &link)
{
    bool shared = (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return !shared || link.st_uid == folder.st_uid || link.st_uid == geteuid();
}

static int Refuse(std::string *why, const std::string &reason, int error)
{
    *why = reason;
    errno = error;
    return 0;
}

// Where name in folder (shown, the path that led there, is reached through
// a link when linked) really goes, as its folder open and a name in it:
// each link in the last place is followed, where the system would follow
// it, to the path it names, which need not exist yet (a dangling link is
// written through), so that a link stays a link; the folders on the way are
// the system's to follow. What is there must be a regular file of one link,
// or nothing (*exists false). Returns 1, or 0 with *why and errno set;
// out->folder is open either way, or -1.
static int FollowTarget(int folder, std::string shown, std::string name, bool linked,
                        OutputFile *out, struct stat *existing, bool *exists, std::string *why)
{
    for (int hop = 0;; hop++) {
        std::string folderText = FolderOf(shown.c_str());
        if (folder < 0 && (errno == ENOENT || errno == ENOTDIR)) {
            std::string link = linked ? "it is a link to " + shown + ", and " : "";
            return Refuse(why, link.append("there is no folder ").append(folderText), errno);
        }
        if (folder < 0)
            return Refuse(why,
                          "its folder " + folderText + " cannot be opened (" +
                              std::strerror(errno) + ")",
                          errno);
        out->folder = folder;
        if (name.empty() || name == "." || name == "..")
            return Refuse(why, "it is a folder", EISDIR);
        if (name.size() > FILE_NAME_MAX)
            return Refuse(why, std::strerror(ENAMETOOLONG), ENAMETOOLONG);
        if (fstatat(folder, name.c_str(), existing, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return Refuse(why, std::strerror(errno), errno);
            *exists = false;
            break;
        }
        *exists = true;
        if (!S_ISLNK(existing->st_mode))
            break;
        struct stat folderInfo;
        if (fstat(folder, &folderInfo) != 0)
            return Refuse(why, std::strerror(errno), errno);
        if (!MayFollow(folderInfo, *existing))
            return Refuse(why,
                          "it is a link of user " + std::to_string(existing->st_uid) + " in " +
                              folderText +
                              ", a sticky folder anyone may write in; there a link is followed "
                              "only for its owner or the folder's, as the system does "
                              "(fs.protected_symlinks)",
                          EACCES);
        char link[PATH_MAX];
        ssize_t n = readlinkat(folder, name.c_str(), link, sizeof link - 1);
        if (n >= 0 && hop == MAX_LINK_HOPS) {
            n = -1;
            errno = ELOOP;
        }
        if (n < 0)
            return Refuse(
                why, std::string("its links cannot be followed (") + std::strerror(errno) + ")",
                errno);
        link[n] = '\0';
        linked = true;
        shown = link[0] == '/' ? std::string(link) : folderText + "/" + link;
        name = NameOf(link);
        folder = OpenFolder(link[0] == '/' ? AT_FDCWD : folder, link);
        int error = errno;
        close(out->folder);
        out->folder = -1;
        errno = error;
    }
    if (shown.size() >= PATH_MAX)
        return Refuse(why, std::strerror(ENAMETOOLONG), ENAMETOOLONG);
    out->target = shown;
    std::strcpy(out->name, name.c_str());
    if (*exists && !S_ISREG(existing->st_mode))
        return Refuse(why,
                      S_ISDIR(existing->st_mode) ? std::string("it is a folder")
                                                 : NotARegularFile(KindOfMode(existing->st_mode)),
                      EEXIST);
    if (*exists && existing->st_nlink > 1)
        return Refuse(why,
                      "it has " + std::to_string(existing->st_nlink) +
                          " hard links, which a new file in its place would part",
                      EMLINK);
    return 1;
}

static int FindTarget(const char *path, OutputFile *out, struct stat *existing, bool *exists,
                      std::string *why)
{
    return FollowTarget(OpenFolder(AT_FDCWD, path), path, NameOf(path), false, out, existing,
                        exists, why);
}

static void CloseFolder(OutputFile *out)
{
    if (out->folder >= 0)
        close(out->folder);
    out->folder = -1;
}

int CanWriteOutput(const char *path, OutputCheck *check, std::string *why)
{
    OutputFile found;
    found.folder = -1;
    found.name[0] = '\0';
    struct stat existing;
    bool exists = false;
    int ok = FindTarget(path, &found, &existing, &exists, why);
    if (!ok)
        CloseFolder(&found);
    check->path = path;
    check->target = ok ? found.target : std::string();
    check->folder = found.folder;
    std::strcpy(check->name, found.name);
    return ok;
}

void DropOutputCheck(OutputCheck *check)
{
    if (check->folder >= 0)
        close(check->folder);
    check->folder = -1;
}

bool IsSameFile(const char *a, const char *b)
{
    struct stat one, other;
    return stat(a, &one) == 0 && stat(b, &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}

// The owner and group a replaced file keeps: as root the new file would
// be root's, locking its owner out. Returns 0 when it cannot be kept.
static int KeepOwner(int fd, const struct stat &target)
{
    if (geteuid() == 0)
        return fchown(fd, target.st_uid, target.st_gid) == 0;
    // Another user's file can only become ours; a group of ours is kept.
    if (target.st_gid != getegid() && fchown(fd, (uid_t)-1, target.st_gid) != 0)
        errno = 0;
    return 1;
}

// A named temporary file beside the target, for a file system that has no
// unnamed ones: the signal handler removes it.
static int OpenNamedTemp(OutputFile *out, mode_t mode)
{
    for (int attempt = 0; attempt < TEMP_NAME_ATTEMPTS; attempt++) {
        sigset_t saved;
        HoldStopSignals(&saved);
        int fd = -1;
        if (MakeTempName(TEMP_PREFIX, out->temp, sizeof out->temp))
            fd = openat(out->folder, out->temp,
                        O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, mode);
        int error = errno;
        if (fd >= 0) {
            std::strcpy(g_pendingTemp, out->temp);
            g_pendingFolder = out->folder;
        } else {
            out->temp[0] = '\0';
        }
        RestoreSignalMask(&saved);
        if (fd >= 0 || error != EEXIST) {
            errno = error;
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

int OpenOutputFile(const char *path, OutputFile *out, OutputCheck *check)
{
    out->file = NULL;
    out->folder = -1;
    out->temp[0] = '\0';
    std::string why;
    struct stat existing;
    bool exists = false;
    int found = 0;
    if (check && check->folder >= 0 && check->path == path) {
        // What is there now is checked again, from the folder found.
        int folder = check->folder;
        check->folder = -1;
        found = FollowTarget(folder, check->target, check->name, check->path != check->target, out,
                             &existing, &exists, &why);
    } else {
        if (check)
            DropOutputCheck(check);
        found = FindTarget(path, out, &existing, &exists, &why);
    }
    if (!found) {
        int saved = errno;
        CloseFolder(out);
        errno = saved;
        return 0;
    }
    static bool caught = false;
    if (!caught)
        CatchStopSignals(RemovePendingAndStop);
    caught = true;
    mode_t mode = 0;
    if (exists) {
        mode = existing.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    // An unnamed file has nothing to leave behind, whatever ends the tool;
    // it gets a name only once it is whole.
    int fd = openat(out->folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
        fd = OpenNamedTemp(out, mode);
    if (fd < 0) {
        int saved = errno;
        CloseFolder(out);
        errno = saved;
        return 0;
    }
    // The owner first: a change of owner clears the setuid and setgid bits,
    // which the mode then puts back.
    bool owned = !exists || KeepOwner(fd, existing);
    out->file = owned && fchmod(fd, mode) == 0 ? fdopen(fd, "wb") : NULL;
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
static int SyncFolder(int folder)
{
    int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
// process may (root). The name is random, and a taken one is retried.
// Returns 0, errno set, when neither is possible.
static int NameUnnamed(int fd, OutputFile *out)
{
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    for (int attempt = 0; attempt < TEMP_NAME_ATTEMPTS; attempt++) {
        if (!MakeTempName(TEMP_PREFIX, out->temp, sizeof out->temp))
            return 0;
        if (linkat(AT_FDCWD, proc, out->folder, out->temp, AT_SYMLINK_FOLLOW) == 0 ||
            (errno != EEXIST && linkat(fd, "", out->folder, out->temp, AT_EMPTY_PATH) == 0))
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
    if (ok && renameat(out->folder, out->temp, out->folder, out->name) != 0) {
        saved = errno;
        ok = 0;
    }
    if (!ok && out->temp[0])
        unlinkat(out->folder, out->temp, 0);
    g_pendingFolder = -1;
    RestoreSignalMask(&mask);
    if (out->file && std::fclose(out->file) != 0 && ok) {
        saved = errno;
        ok = 0;
    }
    out->file = NULL;
    if (ok && !SyncFolder(out->folder)) {
        saved = errno;
        ok = 0;  // renamed, but not surely on the disk: errno says why
    }
    CloseFolder(out);
    errno = saved;
    return ok;
}
