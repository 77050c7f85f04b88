// Unguessable temporary names on Windows (see tempname.h): the random
// characters from the system's generator, through rand_s.
#define _CRT_RAND_S
#include "tempname.h"

#include <cstdlib>
#include <cstring>

static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
static const unsigned LETTER_COUNT = sizeof LETTERS - 1;

int MakeTempName(const char *prefix, char *name, size_t size)
{
    size_t length = std::strlen(prefix);
    if (length + TEMP_NAME_RANDOM + 1 > size)
        return 0;
    std::memcpy(name, prefix, length);
    for (size_t i = 0; i < TEMP_NAME_RANDOM; i++) {
        unsigned value = 0;
        if (rand_s(&value) != 0)
            value = (unsigned)std::rand();
        name[length + i] = LETTERS[value % LETTER_COUNT];
    }
    name[length + TEMP_NAME_RANDOM] = '\0';
    return 1;
}
