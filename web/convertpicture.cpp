// The page's own picture: a file the visitor chose, taken as qev-demo takes
// it, by the picture library's one placement: a picture the demo shows as it
// is stays as it is; any other, of every format, is read by the library's
// own readers (on the libraries the tool is built with, compiled for the
// page), turned into the demo's picture by its own conversion with the
// options qev-demo uses (the relief band, the frame filled), and encoded as
// the PCX file the demo reads. The tool's limits and words of refusal are
// the page's.
#include <emscripten.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "greyimage.h"
#include "heightmap/pcxwrite.h"
#include "placepicture.h"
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

// The picture in the file at path (in the module's file system) placed as
// the demo's (placepicture.h), into pcx, which holds PcxMaxFileSize(800,
// 600) bytes; its size, or 0 when refused.
extern "C" EMSCRIPTEN_KEEPALIVE size_t ConvertFileToPcx(const char *path, uint8_t *pcx)
{
    size_t room = PcxMaxFileSize(FRAME_WIDTH, FRAME_HEIGHT);
    FILE *in = std::fopen(path, "rb");
    if (!in) {
        Refuse(why, "%s", std::strerror(errno));
        return 0;
    }
    // A byte beyond the room: a stream opened only to write puts a 0 in its
    // last byte once it is full.
    uint8_t *placed = (uint8_t *)std::malloc(room + 1);
    FILE *out = placed ? fmemopen(placed, room + 1, "wb") : NULL;
    // What qev-demo converts with: the tool's defaults.
    ConvertOptions options;
    DefaultConvertOptions(&options);
    int outcome = out ? PlaceDemoPicture(in, &options, false, out, why) : PLACE_UNWRITTEN;
    long size = out ? std::ftell(out) : -1;
    std::fclose(in);
    if (out)
        std::fclose(out);
    bool fits = outcome == PLACED && size >= 0 && (size_t)size <= room;
    if (outcome == PLACE_UNWRITTEN || (outcome == PLACED && !fits))
        Refuse(why,
               "the demo's picture it holds takes more than %zu bytes, more than the page keeps",
               room);
    if (fits)
        std::memcpy(pcx, placed, (size_t)size);
    std::free(placed);
    return fits ? (size_t)size : 0;
}
