// Unguessable temporary names (see tempname.h): the same letters on every
// system, only the random bytes from each system's own generator.
#include "tempname.h"

#include <cerrno>
#include <cstring>

static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
static const unsigned LETTER_COUNT = sizeof LETTERS - 1;

int MakeTempName(const char *prefix, char *name, size_t size)
{
    size_t length = std::strlen(prefix);
    if (length + TEMP_NAME_RANDOM + 1 > size) {
        errno = ENAMETOOLONG;
        return 0;
    }
    unsigned char bytes[TEMP_NAME_RANDOM];
    if (!RandomBytes(bytes, sizeof bytes))
        return 0;
    std::memcpy(name, prefix, length);
    for (size_t i = 0; i < TEMP_NAME_RANDOM; i++)
        name[length + i] = LETTERS[bytes[i] % LETTER_COUNT];
    name[length + TEMP_NAME_RANDOM] = '\0';
    return 1;
}
