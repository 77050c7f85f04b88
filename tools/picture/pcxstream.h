// The run-length stream of a PCX picture as the picture library reads it: a
// byte with both top bits set counts the copies of the byte after it, any
// other byte is itself. A run of no copies gives no pixel, and no encoder
// writes one, so a stream holding more than PCX_MOST_EMPTY_RUN_BYTES of them
// is refused where it passes the bound: a file of nothing else is not read
// to its end.
#ifndef QEV_PCXSTREAM_H
#define QEV_PCXSTREAM_H

#include <cstdint>
#include <cstdio>

const long PCX_MOST_EMPTY_RUN_BYTES = 4096;

struct PcxStream {
    FILE *file;
    long bytesLeft;  // where the stream must end (before a palette)
    long emptyLeft;  // the bytes of empty runs still allowed
    int runByte;
    int runLeft;
};

// What decoding gave.
const int PCX_DECODED = 0;
const int PCX_ENDS_EARLY = 1;  // the file, or the bytes allowed, ended first
const int PCX_EMPTY_RUNS = 2;  // more than PCX_MOST_EMPTY_RUN_BYTES of empty runs

// The stream from the current position of file, at most bytesLeft bytes.
void StartPcxStream(PcxStream *s, FILE *file, long bytesLeft);

// Decodes the next count bytes of the stream into out. A run reaching past
// them goes on in the next call; the file is read no further than the last
// byte that gave one of them.
int DecodePcxBytes(PcxStream *s, uint8_t *out, long count);

#endif
