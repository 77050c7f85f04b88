// The placement's conversion, and the whole placement (see placepicture.h).
#include "placepicture.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "heightmap/pcxwrite.h"
#include "readconvert.h"
#include "render/render.h"

int WriteConvertedPicture(FILE *in, const ConvertOptions *options, FILE *out, char *why)
{
    static uint8_t heights[FRAME_WIDTH * FRAME_HEIGHT];
    if (!ReadAndConvert(in, options, heights, why))
        return PLACE_REFUSED;
    uint8_t *pcx = (uint8_t *)std::malloc(PcxMaxFileSize(FRAME_WIDTH, FRAME_HEIGHT));
    // Without memory nothing is encoded, the && below skips the write, and ENOMEM becomes the
    // reason given.
    size_t size = pcx ? EncodePcx(heights, FRAME_WIDTH, FRAME_HEIGHT, pcx) : 0;
    errno = pcx ? 0 : ENOMEM;
    bool written = pcx && std::fwrite(pcx, 1, size, out) == size && std::fflush(out) == 0;
    // Kept before free, which may change errno.
    int error = errno;
    std::free(pcx);
    if (written)
        return PLACED;
    Refuse(why, "%s", std::strerror(error ? error : EIO));
    return PLACE_UNWRITTEN;
}

// Conversion follows only PLACE_TO_CONVERT, which leaves out untouched. A failed copy is returned
// as it is, since out may already hold part of the picture.
int PlaceDemoPicture(FILE *in, const ConvertOptions *options, bool reshaping, FILE *out, char *why)
{
    int placed = PlaceAsItIs(in, reshaping, out, why);
    return placed == PLACE_TO_CONVERT ? WriteConvertedPicture(in, options, out, why) : placed;
}
