// A height map written as a file, whole or not at all (see heightfile.h).
#include "heightfile.h"

#include <cstdio>
#include <cstdlib>

#include <stb_image_write.h>

#include "heightmap/pcxwrite.h"
#include "outfile.h"

int WritePcxFile(const char *path, const uint8_t *pixels, int width, int height, OutputCheck *check)
{
    uint8_t *bytes = (uint8_t *)std::malloc(PcxMaxFileSize(width, height));
    if (!bytes) {
        if (check)
            DropOutputCheck(check);
        return 0;
    }
    size_t size = EncodePcx(pixels, width, height, bytes);
    OutputFile out;
    int ok = 0;
    if (OpenOutputFile(path, &out, check))
        ok = FinishOutputFile(&out, std::fwrite(bytes, 1, size, out.file) == size);
    std::free(bytes);
    return ok;
}

// A failed write stays on the stream's error flag for FinishOutputFile.
static void WriteToFile(void *context, void *data, int size)
{
    std::fwrite(data, 1, (size_t)size, (FILE *)context);
}

int WriteHeightsPngFile(const char *path, const uint8_t *heights, int width, int height,
                        OutputCheck *check)
{
    OutputFile out;
    if (!OpenOutputFile(path, &out, check))
        return 0;
    int ok = stbi_write_png_to_func(WriteToFile, out.file, width, height, 1, heights, width);
    return FinishOutputFile(&out, ok);
}
