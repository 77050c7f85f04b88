// Whether a file is a picture the demo shows as it is (see demopicture.h).
#include "demopicture.h"

#include <climits>
#include <cstdio>

#include "heightmap/pcx.h"
#include "pcxstream.h"
#include "render/render.h"

// Checks the header first, then decodes the pixel stream row by row into entries, since the header
// alone cannot show that every pixel is there. A refusal during decoding may leave entries partly
// filled, while *dataEnd is written only on success. ShownAsItIs turns an empty reason into true.
std::string DemoPictureProblem(FILE *file, uint32_t *entries, long *dataEnd)
{
    uint8_t h[PCX_HEADER_SIZE];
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
    // The demo's reading, by the picture library's rules, which also bound
    // the empty runs.
    PcxStream stream;
    StartPcxStream(&stream, file, LONG_MAX);
    uint8_t line[FRAME_WIDTH];
    int decoded = PCX_DECODED;
    for (int y = 0; y < FRAME_HEIGHT && decoded == PCX_DECODED; y++) {
        decoded = DecodePcxBytes(&stream, line, FRAME_WIDTH);
        // Tests decoded again, so that a row that failed to decode is never copied from line.
        for (int x = 0; decoded == PCX_DECODED && x < FRAME_WIDTH; x++)
            entries[y * FRAME_WIDTH + x] = line[x] * GREY_WORD;
    }
    if (decoded == PCX_EMPTY_RUNS)
        return "its pixel data holds more than " + std::to_string(PCX_MOST_EMPTY_RUN_BYTES) +
               " bytes of empty runs";
    // A failed ftell also gives -1, and is refused with the same message as a short stream.
    long end = decoded == PCX_DECODED ? std::ftell(file) : -1;
    if (end < 0)
        return "its pixel data ends before 800 x 600 pixels";
    *dataEnd = end;
    return "";
}

bool ShownAsItIs(FILE *file, bool reshaping, uint32_t *entries, long *dataEnd)
{
    // With reshaping set the file is not read, and entries and *dataEnd stay untouched.
    return !reshaping && DemoPictureProblem(file, entries, dataEnd).empty();
}
