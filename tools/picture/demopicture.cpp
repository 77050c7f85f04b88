// Whether a file is a picture the demo shows as it is (see demopicture.h).
#include "demopicture.h"

#include <cstdio>

#include "heightmap/pcx.h"
#include "render/render.h"

// Checks a file in stages, the maker's byte, the header's fields, then a full decode of the
// stream, and returns at the first obstacle. ShownAsItIs turns the empty string into its yes.
std::string DemoPictureProblem(FILE *file, uint32_t *entries, long *dataEnd)
{
    uint8_t h[PCX_HEADER_SIZE];
    // A failed seek counts as nothing read, and n == 0 then keeps the unfilled h from being looked
    // at.
    size_t n = std::fseek(file, 0, SEEK_SET) == 0 ? std::fread(h, 1, PCX_HEADER_SIZE, file) : 0;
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
    bool whole = DecodePcxStream(file, FRAME_WIDTH * FRAME_HEIGHT, entries);
    long end = whole ? std::ftell(file) : -1;
    if (!whole || end < 0)
        return "its pixel data ends before 800 x 600 pixels";
    *dataEnd = end;
    return "";
}

bool ShownAsItIs(FILE *file, bool reshaping, uint32_t *entries, long *dataEnd)
{
    // When reshaping, the file is not read, and entries and *dataEnd stay unset.
    return !reshaping && DemoPictureProblem(file, entries, dataEnd).empty();
}
