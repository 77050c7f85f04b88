// Input files on POSIX systems: the name's bytes are the file's name.
#include "openinput.h"

FILE *OpenInputFile(const char *path)
{
    return std::fopen(path, "rb");
}
