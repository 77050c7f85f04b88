// Whether a file is a picture the demo shows as it is (see demopicture.h).
#include "demopicture.h"

#include <cstdio>

#include "heightmap/pcx.h"
#include "render/render.h"

// The first PCX_HEADER_SIZE bytes of path, or fewer; their count.
static size_t ReadHead(const char *path, uint8_t *head)
{
    FILE *f = std::fopen(path, "rb");
    size_t n = f ? std::fread(head, 1, PCX_HEADER_SIZE, f) : 0;
    if (f)
        std::fclose(f);
    return n;
}

static unsigned Le16(const uint8_t *p)
{
    return p[0] | (unsigned)p[1] << 8;
}

std::string DemoPictureProblem(const char *path, uint32_t *entries, long *dataEnd)
{
    uint8_t h[PCX_HEADER_SIZE];
    size_t n = ReadHead(path, h);
    if (n == 0 || h[0] != PCX_MAKER)
        return "it is not a PCX picture";
    if (n != (size_t)PCX_HEADER_SIZE)
        return "its PCX header ends early";
    unsigned width = Le16(h + 8) - Le16(h + 4) + 1, height = Le16(h + 10) - Le16(h + 6) + 1;
    if (h[2] != 1 || h[3] != 8 || h[65] != 1 || Le16(h + 66) != FRAME_WIDTH ||
        width != FRAME_WIDTH || height != FRAME_HEIGHT)
        return "it is not an 800 x 600 run-length encoded PCX of one 8-bit plane";
    FILE *f = std::fopen(path, "rb");
    bool whole = f && std::fseek(f, PCX_HEADER_SIZE, SEEK_SET) == 0 &&
                 DecodePcxStream(f, FRAME_WIDTH * FRAME_HEIGHT, entries);
    long end = whole ? std::ftell(f) : -1;
    if (f)
        std::fclose(f);
    if (!whole || end < 0)
        return "its pixel data ends before 800 x 600 pixels";
    *dataEnd = end;
    return "";
}
