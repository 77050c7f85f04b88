// PCX writer: header, run-length pixel stream and grey palette.
#include "pcxwrite.h"

#include "heightmap/pcx.h"

#include <cstring>

static const size_t HEADER_BYTES = PCX_HEADER_SIZE;
static const size_t PALETTE_BYTES = 768;
static const uint8_t PALETTE_MARKER = 0x0C;

size_t PcxMaxFileSize(int width, int height)
{
    return HEADER_BYTES + 2 * (size_t)width * (size_t)height + 1 + PALETTE_BYTES;
}

static void PutLe16(uint8_t *at, int value)
{
    at[0] = (uint8_t)(value & 0xFF);
    at[1] = (uint8_t)((value >> 8) & 0xFF);
}

// Version 5, RLE encoding, 8 bits, one plane, window 0..w-1 x 0..h-1,
// 72 dpi, palette type 2 (grey).
static void FillHeader(uint8_t *header, int width, int height)
{
    std::memset(header, 0, HEADER_BYTES);
    header[0] = 10;
    header[1] = 5;
    header[2] = 1;
    header[3] = 8;
    PutLe16(header + 8, width - 1);
    PutLe16(header + 10, height - 1);
    PutLe16(header + 12, 72);
    PutLe16(header + 14, 72);
    header[65] = 1;
    PutLe16(header + 66, width);
    PutLe16(header + 68, 2);
    PutLe16(header + 70, width);
    PutLe16(header + 72, height);
}

// A lone byte below 0xC0 stands for itself; anything else is a run code.
static size_t EncodeLine(const uint8_t *line, int width, uint8_t *out)
{
    size_t n = 0;
    int x = 0;
    while (x < width) {
        uint8_t v = line[x];
        int run = 1;
        while (x + run < width && run < PCX_RUN_COUNT && line[x + run] == v)
            run++;
        if (run == 1 && v < PCX_RUN_FLAGS) {
            out[n++] = v;
        } else {
            out[n++] = (uint8_t)(PCX_RUN_FLAGS | run);
            out[n++] = v;
        }
        x += run;
    }
    return n;
}

size_t EncodePcx(const uint8_t *pixels, int width, int height, uint8_t *out)
{
    FillHeader(out, width, height);
    size_t n = HEADER_BYTES;
    for (int y = 0; y < height; y++)
        n += EncodeLine(pixels + (size_t)y * width, width, out + n);
    out[n++] = PALETTE_MARKER;
    for (int i = 0; i < 256; i++) {
        out[n++] = (uint8_t)i;
        out[n++] = (uint8_t)i;
        out[n++] = (uint8_t)i;
    }
    return n;
}
