// Output files written whole or not at all (see outfile.h).
#include "outfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

std::string FolderOf(const char *path)
{
    std::string p(path);
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
}

FILE *OpenOutputFile(const char *path, std::string *temp)
{
    std::string name = FolderOf(path) + "/.qev-XXXXXX";
    int fd = mkstemp(&name[0]);
    if (fd < 0)
        return NULL;
    // mkstemp makes the file private; the result should be as readable as any
    // file the user creates.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    FILE *file = fdopen(fd, "wb");
    if (!file) {
        close(fd);
        unlink(name.c_str());
        return NULL;
    }
    *temp = name;
    return file;
}

int FinishOutputFile(FILE *file, const std::string &temp, const char *path, int ok)
{
    if (std::ferror(file))
        ok = 0;
    if (std::fclose(file) != 0)
        ok = 0;
    if (ok && std::rename(temp.c_str(), path) != 0)
        ok = 0;
    if (!ok)
        unlink(temp.c_str());
    return ok;
}
