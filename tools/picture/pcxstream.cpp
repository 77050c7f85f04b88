// The PCX run-length stream as the picture library reads it (see
// pcxstream.h).
#include "pcxstream.h"

#include "heightmap/pcx.h"

// With runLeft at 0, the first DecodePcxBytes call begins by reading a run.
void StartPcxStream(PcxStream *s, FILE *file, long bytesLeft)
{
    s->file = file;
    s->bytesLeft = bytesLeft;
    s->emptyLeft = PCX_MOST_EMPTY_RUN_BYTES;
    s->runByte = 0;
    s->runLeft = 0;
}

static int StreamByte(PcxStream *s)
{
    // The budget is checked before the file is touched, so bytes after the stream stay unread;
    // callers see the same EOF for both ends.
    if (s->bytesLeft <= 0)
        return EOF;
    s->bytesLeft--;
    return std::fgetc(s->file);
}

// The next run into s->runByte and s->runLeft, which may be 0.
static int NextRun(PcxStream *s)
{
    int b = StreamByte(s);
    if (b == EOF)
        return PCX_ENDS_EARLY;
    s->runByte = b;
    s->runLeft = 1;
    if ((b & PCX_RUN_FLAGS) != PCX_RUN_FLAGS)
        return PCX_DECODED;
    // The bytes 0xC3 0x20 give three copies of 0x20.
    s->runLeft = b & PCX_RUN_COUNT;
    s->runByte = StreamByte(s);
    if (s->runByte == EOF)
        return PCX_ENDS_EARLY;
    // Each empty run costs its two bytes: 2048 of them use up the 4096 allowed, and the next is
    // refused.
    if (s->runLeft == 0) {
        s->emptyLeft -= 2;
        if (s->emptyLeft < 0)
            return PCX_EMPTY_RUNS;
    }
    return PCX_DECODED;
}

int DecodePcxBytes(PcxStream *s, uint8_t *out, long count)
{
    for (long i = 0; i < count; i++) {
        // A loop, not an if, because an empty run leaves runLeft at 0 and another must be read.
        while (s->runLeft == 0) {
            int read = NextRun(s);
            if (read != PCX_DECODED)
                return read;
        }
        out[i] = (uint8_t)s->runByte;
        s->runLeft--;
    }
    return PCX_DECODED;
}
