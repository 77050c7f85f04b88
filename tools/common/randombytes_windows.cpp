// Random bytes from the system's generator on Windows (see tempname.h):
// rand_s, which asks the system's own (RtlGenRandom) for each value.
#define _CRT_RAND_S
#include <cerrno>
#include <cstdlib>

#include "tempname.h"

int RandomBytes(unsigned char *bytes, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        unsigned value = 0;
        errno_t error = rand_s(&value);
        if (error != 0) {
            errno = error;
            return 0;
        }
        bytes[i] = (unsigned char)value;
    }
    return 1;
}
