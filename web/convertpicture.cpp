// The page's own picture: a file the visitor chose, taken as qev-demo takes
// it. A picture the demo shows as it is stays as it is; any other, of every
// format, is read by the picture library's own readers (on the libraries the
// tool is built with, compiled for the page), turned into the demo's picture
// by the library's own conversion with the options qev-demo uses (the relief
// band, the frame filled), and encoded as the PCX file the demo reads. The
// tool's limits and words of refusal are the page's.
#include <emscripten.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "demopicture.h"
#include "heightconvert.h"
#include "heightmap/pcxwrite.h"
#include "readconvert.h"
#include "render/render.h"

// Why the last call below refused, in the tool's words.
static char why[WHY_SIZE];

extern "C" EMSCRIPTEN_KEEPALIVE const char *PictureRefusal()
{
    return why;
}

// The most bytes a file of a picture within the tool's limits needs: a pixel
// takes at most 8 in the largest plain form the readers read (16-bit RGBA
// PNG rows stored uncompressed; a 24-bit PCX at worst 6, a plain PGM 6, a BMP
// 4, a JPEG at quality 100 about 4), and a ninth covers the rest, 64 MB for
// the largest picture: line filters and padding, the stream's own framing,
// headers, tables and metadata. Only padding (comments, skipped chunks,
// empty runs, bytes after the end) makes a file larger; the page refuses
// such a file unread.
static const double PICTURE_MAX_FILE_BYTES = 9.0 * IMAGE_MAX_PIXELS;

extern "C" EMSCRIPTEN_KEEPALIVE double PictureFileLimit()
{
    return PICTURE_MAX_FILE_BYTES;
}

// The picture in the file at path (in the module's file system) as the
// demo's, written into pcx, which holds PcxMaxFileSize(800, 600) bytes; its
// size, or 0 when refused.
extern "C" EMSCRIPTEN_KEEPALIVE size_t ConvertFileToPcx(const char *path, uint8_t *pcx)
{
    static uint32_t entries[FRAME_WIDTH * FRAME_HEIGHT];
    long dataEnd = 0;
    FILE *stream = std::fopen(path, "rb");
    if (!stream) {
        Refuse(why, "%s", std::strerror(errno));
        return 0;
    }
    // All the demo reads of such a file, as qev-demo copies it, when it fits
    // pcx.
    if (ShownAsItIs(stream, false, entries, &dataEnd) &&
        (size_t)dataEnd <= PcxMaxFileSize(FRAME_WIDTH, FRAME_HEIGHT)) {
        size_t copied =
            std::fseek(stream, 0, SEEK_SET) == 0 ? std::fread(pcx, 1, (size_t)dataEnd, stream) : 0;
        std::fclose(stream);
        if (copied != (size_t)dataEnd)
            Refuse(why, "it could not be read again");
        return copied == (size_t)dataEnd ? copied : 0;
    }
    // What qev-demo converts with: the tool's defaults.
    ConvertOptions options;
    DefaultConvertOptions(&options);
    static uint8_t heights[FRAME_WIDTH * FRAME_HEIGHT];
    int converted = ReadAndConvert(stream, &options, heights, why);
    std::fclose(stream);
    return converted ? EncodePcx(heights, FRAME_WIDTH, FRAME_HEIGHT, pcx) : 0;
}
