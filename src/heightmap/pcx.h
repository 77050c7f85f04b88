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

// The header's fields, for the tools that read and write pictures of any
// kind (the demo reads none): the maker's mark, the version, the encoding
// (PCX_RLE), the bits of each plane's samples and the planes, the size from
// the picture's window, the bytes of each plane's lines, the resolution, the
// palette's kind and the screen size. pcxheader.cpp holds where each lies.
const uint8_t PCX_MAKER = 10;
const uint8_t PCX_RLE = 1;
// Version 5 has a palette of PCX_PALETTE_BYTES after the pixels, behind the
// byte PCX_PALETTE_MARK.
const int PCX_PALETTE_VERSION = 5;
const uint8_t PCX_PALETTE_MARK = 0x0C;
const long PCX_PALETTE_BYTES = 768;
const int PCX_GREY_PALETTE = 2;
struct PcxHeader {
    int maker, version, encoding, bitsPerPixel, planes;
    long width, height, lineBytes;
    long hDpi, vDpi;
    int paletteType;
    long screenWidth, screenHeight;
};

// From the first PCX_HEADER_SIZE bytes of a file.
void ParsePcxHeader(const uint8_t *head, PcxHeader *header);

// The first PCX_HEADER_SIZE bytes of a file with this header: the window
// from (0, 0), every byte of no field 0.
void FillPcxHeader(const PcxHeader *header, uint8_t *head);

// The header of the pictures the project writes, width x height: version 5
// (a palette follows), RLE, one 8-bit plane of width bytes a line, 72 dpi,
// a grey palette.
PcxHeader GreyPcxHeader(long width, long height);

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
