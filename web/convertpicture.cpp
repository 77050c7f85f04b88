// The page's own picture: a file the visitor chose, taken as qev-demo takes
// it, by the picture library's own decision (ShownAsItIs): a picture the
// demo shows as it is stays as it is; any other is read and converted as the
// tool does (ReadAndConvert; for the formats the browser decodes, from the
// RGBA pixels it gave) with the options qev-demo uses (the relief band, the
// frame filled), and encoded as the PCX file the demo reads. The tool's size
// limits are the page's.
#include <emscripten.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "demopicture.h"
#include "heightconvert.h"
#include "heightmap/pcxwrite.h"
#include "imageread.h"
#include "readconvert.h"
#include "render/render.h"

// What qev-demo converts with: the tool's defaults (the relief band, the
// frame filled).
static ConvertOptions PageOptions()
{
    ConvertOptions options;
    DefaultConvertOptions(&options);
    return options;
}

// The frame's heights from a grey picture, encoded into pcx; 0 when the
// picture cannot be scaled to the frame.
static size_t GreyToPcx(const uint8_t *grey, int width, int height, uint8_t *pcx)
{
    ConvertOptions options = PageOptions();
    static uint8_t heights[FRAME_WIDTH * FRAME_HEIGHT];
    if (!ConvertToHeights(grey, width, height, &options, heights))
        return 0;
    return EncodePcx(heights, FRAME_WIDTH, FRAME_HEIGHT, pcx);
}

// Why the last call below refused, in the tool's words.
static char why[WHY_SIZE];

extern "C" EMSCRIPTEN_KEEPALIVE const char *PictureRefusal()
{
    return why;
}

// 1 when a picture of width x height is within the tool's limits, else 0.
extern "C" EMSCRIPTEN_KEEPALIVE int CheckPictureSize(double width, double height)
{
    // The page reads sides of up to 32 bits, past what a long holds here;
    // a billion is over the limits as well.
    const double most = 1e9;
    return CheckImageSize((long)(width < most ? width : most),
                          (long)(height < most ? height : most), IMAGE_MAX_PIXELS, why);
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
    ConvertOptions options = PageOptions();
    static uint8_t heights[FRAME_WIDTH * FRAME_HEIGHT];
    int converted = ReadAndConvert(stream, &options, heights, why);
    std::fclose(stream);
    return converted ? EncodePcx(heights, FRAME_WIDTH, FRAME_HEIGHT, pcx) : 0;
}

// As ConvertFileToPcx, from the width x height RGBA pixels the browser
// decoded.
extern "C" EMSCRIPTEN_KEEPALIVE size_t ConvertRgbaToPcx(const uint8_t *rgba, int width, int height,
                                                        uint8_t *pcx)
{
    std::vector<uint8_t> grey((size_t)width * height);
    RgbaToGrey(rgba, (long)width * height, grey.data());
    size_t written = GreyToPcx(grey.data(), width, height, pcx);
    if (!written)
        Refuse(why, "it could not be scaled to the frame");
    return written;
}
