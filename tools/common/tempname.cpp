// Unguessable temporary names (see tempname.h).
#include "tempname.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
static const unsigned LETTER_COUNT = sizeof LETTERS - 1;

// Random bytes from the kernel; where it has no getrandom, the clock mixed
// in, which still differs from run to run.
static void RandomBytes(uint8_t *bytes, size_t count)
{
    ssize_t got = 0;
    while ((got = getrandom(bytes, count, GRND_NONBLOCK)) < 0 && errno == EINTR) {
    }
    if (got == (ssize_t)count)
        return;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t mix = (uint64_t)now.tv_nsec * 0x9E3779B97F4A7C15ull ^ (uint64_t)now.tv_sec;
    for (size_t i = 0; i < count; i++) {
        mix = mix * 6364136223846793005ull + 1442695040888963407ull;
        bytes[i] = (uint8_t)(mix >> 56);
    }
}

int MakeTempName(const char *prefix, char *name, size_t size)
{
    size_t length = std::strlen(prefix);
    if (length + TEMP_NAME_RANDOM + 1 > size)
        return 0;
    uint8_t bytes[TEMP_NAME_RANDOM];
    RandomBytes(bytes, sizeof bytes);
    std::memcpy(name, prefix, length);
    for (size_t i = 0; i < TEMP_NAME_RANDOM; i++)
        name[length + i] = LETTERS[bytes[i] % LETTER_COUNT];
    name[length + TEMP_NAME_RANDOM] = '\0';
    return 1;
}
