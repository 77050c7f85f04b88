// A height map written as a PCX file, whole or not at all.
#include "pcxfile.h"

#include <cstdio>
#include <cstdlib>

#include "heightmap/pcxwrite.h"
#include "outfile.h"

int WritePcxFile(const char *path, const uint8_t *pixels, int width, int height)
{
    uint8_t *bytes = (uint8_t *)std::malloc(PcxMaxFileSize(width, height));
    if (!bytes)
        return 0;
    size_t size = EncodePcx(pixels, width, height, bytes);
    OutputFile out;
    int ok = 0;
    if (OpenOutputFile(path, &out))
        ok = FinishOutputFile(&out, std::fwrite(bytes, 1, size, out.file) == size);
    std::free(bytes);
    return ok;
}
