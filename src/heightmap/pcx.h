// PCX height-map reader: decodes the run-length pixel stream of an 8-bit
// PCX picture into grey colour words, one per pixel.
#ifndef QEV_PCX_H
#define QEV_PCX_H

#include <cstdint>
#include <cstdio>

// The entries it stores are height-map entries: GREY_WORD times the pixel
// byte.
#include "heightentry.h"

// The header is skipped unread; the pixel stream starts here.
const long PCX_HEADER_SIZE = 128;
// A stream byte with both top bits set is a run: its low six bits count the
// copies of the byte after it.
const int PCX_RUN_FLAGS = 0xC0;
const int PCX_RUN_COUNT = 0x3F;

// The header fields a reader of other pictures needs (the demo reads none):
// the maker's mark, the version, the encoding (PCX_RLE), the bits of each
// plane's samples and the planes, the size from the picture's window, and
// the bytes of each plane's lines.
const uint8_t PCX_MAKER = 10;
const uint8_t PCX_RLE = 1;
struct PcxHeader {
    int maker, version, encoding, bitsPerPixel, planes;
    long width, height, lineBytes;
};

// From the first PCX_HEADER_SIZE bytes of a file.
void ParsePcxHeader(const uint8_t *head, PcxHeader *header);

// Decodes the stream at the current position of file into entries 0..count-1.
// Returns 1 once all count entries are stored, 0 if the file ends first. A run
// that reaches past count is stored up to count; nothing beyond it is written.
int DecodePcxStream(FILE *file, unsigned count, uint32_t *entries);

// Opens the picture at path, skips the header and decodes its stream into
// entries 0..count-1. Returns 1 once all count entries are stored, 0 when the
// file cannot be opened or its stream ends first.
int ReadPcxFile(const char *path, unsigned count, uint32_t *entries);

// Fills entries 0..count-1 from the picture at path and returns 1. A file that
// cannot be opened, or whose stream ends before count entries, ends the
// process with status 1: a damaged picture is never half-drawn.
int loadpcx(const char *path, unsigned count, uint32_t *entries);

#endif
