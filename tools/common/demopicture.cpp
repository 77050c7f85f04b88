// Whether a file is a picture the demo shows as it is (see demopicture.h).
#include "demopicture.h"

#include <cstdio>

#include "heightmap/pcx.h"
#include "openinput.h"
#include "render/render.h"

// The first PCX_HEADER_SIZE bytes of path, or fewer; their count.
static size_t ReadHead(const char *path, uint8_t *head)
{
    FILE *f = OpenInputFile(path);
    // A file that cannot be opened counts as zero bytes read, so the caller refuses it just as it
    // does an empty one.
    size_t n = f ? std::fread(head, 1, PCX_HEADER_SIZE, f) : 0;
    if (f)
        std::fclose(f);
    return n;
}

// An empty string means the picture is accepted, and only then is *dataEnd set. The entries may
// already be partly written when the pixel data is refused.
std::string DemoPictureProblem(const char *path, uint32_t *entries, long *dataEnd)
{
    uint8_t h[PCX_HEADER_SIZE];
    size_t n = ReadHead(path, h);
    // The count is tested first because h holds nothing readable when no byte came in.
    if (n == 0 || h[0] != PCX_MAKER)
        return "it is not a PCX picture";
    if (n != (size_t)PCX_HEADER_SIZE)
        return "its PCX header ends early";
    PcxHeader header;
    ParsePcxHeader(h, &header);
    if (header.encoding != PCX_RLE || header.bitsPerPixel != 8 || header.planes != 1 ||
        header.lineBytes != FRAME_WIDTH || header.width != FRAME_WIDTH ||
        header.height != FRAME_HEIGHT)
        return "it is not an 800 x 600 run-length encoded PCX of one 8-bit plane";
    FILE *f = OpenInputFile(path);
    bool whole = f && std::fseek(f, PCX_HEADER_SIZE, SEEK_SET) == 0 &&
                 DecodePcxStream(f, FRAME_WIDTH * FRAME_HEIGHT, entries);
    // The position just after decoding is where the pixel data ends; -1 stands for any failure up
    // to here.
    long end = whole ? std::ftell(f) : -1;
    if (f)
        std::fclose(f);
    if (!whole || end < 0)
        return "its pixel data ends before 800 x 600 pixels";
    *dataEnd = end;
    return "";
}
