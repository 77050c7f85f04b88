// Random bytes from the kernel (see tempname.h): getrandom, or /dev/urandom
// where the kernel has no getrandom or its pool is not yet ready.
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>

#include "tempname.h"

// Reads count bytes from /dev/urandom, which never blocks. Returns 1, or 0
// with errno set.
static int ReadUrandom(unsigned char *bytes, size_t count)
{
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    size_t done = 0;
    while (done < count) {
        ssize_t n = read(fd, bytes + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += (size_t)n;
    }
    int error = done == count ? 0 : errno ? errno : EIO;
    close(fd);
    errno = error;
    return done == count;
}

int RandomBytes(unsigned char *bytes, size_t count)
{
    ssize_t got = 0;
    while ((got = getrandom(bytes, count, GRND_NONBLOCK)) < 0 && errno == EINTR) {
    }
    return got == (ssize_t)count || ReadUrandom(bytes, count);
}
