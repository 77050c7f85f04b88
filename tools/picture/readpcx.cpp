// PCX pictures of the two kinds other programs write for full colour: 8 bits
// of one plane with a 256-colour palette after the pixels (version 5, as
// the demo's own pictures are), and 8 bits of three planes (red, green and
// blue lines one after the other in each scan line). Every scan line is
// bytesPerLine bytes a plane, run-length encoded: a byte with both top bits
// set counts the copies of the byte after it. Any other kind is refused by
// name, and so is a stream that ends before the last line: of a paletted
// one, before the palette, which is never read as pixels; and so is one
// with more than a few bytes of empty runs (pcxstream.h).
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "heightmap/pcx.h"
#include "imagereaders.h"
#include "pcxstream.h"

// Lines are padded to an even length; a few bytes more are allowed.
static const long MAX_LINE_PADDING = 8;

// The 256-colour palette that ends a paletted file, as red, green, blue,
// and where it starts (its mark). Returns 0 when there is none; the file is
// left anywhere.
static int ReadPalette(FILE *file, uint8_t *palette, long *start)
{
    uint8_t mark = 0;
    if (std::fseek(file, -(PCX_PALETTE_BYTES + 1), SEEK_END) != 0 ||
        (*start = std::ftell(file)) < 0 || std::fread(&mark, 1, 1, file) != 1 ||
        mark != PCX_PALETTE_MARK ||
        std::fread(palette, 1, PCX_PALETTE_BYTES, file) != (size_t)PCX_PALETTE_BYTES)
        return 0;
    return 1;
}

int ReadPcxImage(FILE *file, long maxPixels, GreyImage *image, char *why)
{
    uint8_t h[PCX_HEADER_SIZE];
    if (std::fread(h, 1, sizeof h, file) != sizeof h || h[0] != PCX_MAKER)
        return Refuse(why, "its PCX header ends early");
    PcxHeader header;
    ParsePcxHeader(h, &header);
    long width = header.width, height = header.height, lineBytes = header.lineBytes;
    int bits = header.bitsPerPixel, planes = header.planes;
    if (header.encoding != PCX_RLE)
        return Refuse(why, "it is a PCX that is not run-length encoded, which is not read");
    if (bits != 8 || (planes != 1 && planes != 3))
        return Refuse(why,
                      "it is a PCX of %d plane(s) of %d bits; only 8-bit paletted and "
                      "24-bit ones are read",
                      planes, bits);
    if (!CheckImageSize(width, height, maxPixels, why))
        return 0;
    if (lineBytes < width || lineBytes > width + MAX_LINE_PADDING)
        return Refuse(why, "its PCX lines are %ld bytes for %ld pixels", lineBytes, width);
    if (planes == 1 && header.version != PCX_PALETTE_VERSION)
        return Refuse(why, "it is an 8-bit PCX of version %d, which has no 256-colour palette",
                      header.version);
    // The palette is found first, so that the stream is read up to it and no
    // further; a file without one is refused once its stream has been read.
    uint8_t palette[PCX_PALETTE_BYTES];
    long paletteStart = LONG_MAX;
    bool paletted = planes == 1 && ReadPalette(file, palette, &paletteStart);
    if (std::fseek(file, PCX_HEADER_SIZE, SEEK_SET) != 0)
        return Refuse(why, "its PCX pixel data cannot be read");
    if (!AllocateGreyImage(width, height, maxPixels, image, why))
        return 0;
    std::vector<uint8_t> line((size_t)(lineBytes * planes));
    std::vector<uint8_t> rgba((size_t)width * 4);
    PcxStream stream;
    StartPcxStream(&stream, file, paletted ? paletteStart - PCX_HEADER_SIZE : LONG_MAX);
    for (long y = 0; y < height; y++) {
        int decoded = DecodePcxBytes(&stream, line.data(), (long)line.size());
        if (decoded == PCX_EMPTY_RUNS)
            return Refuse(why,
                          "its pixel data holds more than %ld bytes of empty runs, by line %ld",
                          PCX_MOST_EMPTY_RUN_BYTES, y + 1);
        if (decoded != PCX_DECODED)
            return Refuse(why, "its pixel data ends early, at line %ld of %ld", y + 1, height);
        uint8_t *grey = image->grey + y * width;
        if (planes == 1) {
            std::memcpy(grey, line.data(), (size_t)width);  // indices, for now
            continue;
        }
        for (long x = 0; x < width; x++) {
            uint8_t *p = &rgba[(size_t)x * 4];
            p[0] = line[(size_t)x];
            p[1] = line[(size_t)lineBytes + (size_t)x];
            p[2] = line[2 * (size_t)lineBytes + (size_t)x];
            p[3] = 255;
        }
        RgbaToGrey(rgba.data(), width, grey);
    }
    if (planes == 1) {
        if (!paletted)
            return Refuse(why, "its 256-colour PCX palette is missing");
        uint8_t greyOf[256], entry[4] = {0, 0, 0, 255};
        for (int i = 0; i < 256; i++) {
            std::memcpy(entry, palette + 3 * i, 3);
            RgbaToGrey(entry, 1, &greyOf[i]);
        }
        for (long i = 0; i < width * height; i++)
            image->grey[i] = greyOf[image->grey[i]];
    }
    return 1;
}
