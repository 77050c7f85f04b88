// PCX writer: header, run-length pixel stream and grey palette.
#include "pcxwrite.h"

#include "heightmap/pcx.h"

// Turns 8-bit pixels into a PCX image in memory: EncodePcx writes the header, appends each row
// through EncodeLine, then the palette, with n as the running write position. Nothing checks the
// space in out, so the caller sizes it with PcxMaxFileSize.
static const size_t HEADER_BYTES = PCX_HEADER_SIZE;

size_t PcxMaxFileSize(int width, int height)
{
    return HEADER_BYTES + 2 * (size_t)width * (size_t)height + 1 + (size_t)PCX_PALETTE_BYTES;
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
        // A lone 0xC5 goes out as 0xC1 0xC5, since by itself it would read as a run code.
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
    PcxHeader header = GreyPcxHeader(width, height);
    FillPcxHeader(&header, out);
    size_t n = HEADER_BYTES;
    for (int y = 0; y < height; y++)
        n += EncodeLine(pixels + (size_t)y * width, width, out + n);
    out[n++] = PCX_PALETTE_MARK;
    // Equal red, green and blue make each pixel value its own grey level.
    for (int i = 0; i < 256; i++) {
        out[n++] = (uint8_t)i;
        out[n++] = (uint8_t)i;
        out[n++] = (uint8_t)i;
    }
    return n;
}
