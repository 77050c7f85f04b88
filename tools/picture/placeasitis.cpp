// The placement's decision and its copy (see placepicture.h).
#include "placepicture.h"

#include <cerrno>
#include <cstring>

#include "demopicture.h"
#include "greyimage.h"
#include "render/render.h"

// A failed stream's errno, or EIO where the library set none.
static int Failed(char *why, int outcome, int error)
{
    Refuse(why, "%s", std::strerror(error ? error : EIO));
    return outcome;
}

int CopyPictureStart(FILE *in, long bytes, FILE *out, char *why)
{
    // A short read need not set errno; cleared here, it lets Failed fall back to EIO instead of
    // reporting an older error.
    errno = 0;
    if (std::fseek(in, 0, SEEK_SET) != 0)
        return Failed(why, PLACE_UNREAD, errno);
    char buffer[65536];
    // For 70000 bytes the reads ask for 65536, then 4464. With bytes negative, left is ignored and
    // only the end of the file stops the loop.
    for (long left = bytes; bytes < 0 || left > 0;) {
        size_t want = bytes >= 0 && left < (long)sizeof buffer ? (size_t)left : sizeof buffer;
        size_t n = std::fread(buffer, 1, want, in);
        // Reading nothing is a failure when a byte count was promised; without one, it is the
        // normal end unless the stream reports an error.
        if (n == 0 && (bytes >= 0 || std::ferror(in)))
            return Failed(why, PLACE_UNREAD, errno);
        if (n == 0)
            break;
        if (std::fwrite(buffer, 1, n, out) != n)
            return Failed(why, PLACE_UNWRITTEN, errno);
        left -= (long)n;
    }
    // Flushed here because a full disk may show only when the buffered bytes go out.
    return std::fflush(out) == 0 ? PLACED : Failed(why, PLACE_UNWRITTEN, errno);
}

int PlaceAsItIs(FILE *in, bool reshaping, FILE *out, char *why)
{
    static uint32_t entries[FRAME_WIDTH * FRAME_HEIGHT];
    long dataEnd = -1;
    if (!ShownAsItIs(in, reshaping, entries, &dataEnd))
        return PLACE_TO_CONVERT;
    return CopyPictureStart(in, dataEnd, out, why);
}
