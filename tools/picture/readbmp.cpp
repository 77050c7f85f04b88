// BMP pictures, uncompressed: a 14-byte file header, an information header
// of 12 (OS/2), 40, 52, 56, 108 or 124 bytes, a colour table for 1, 4 and 8
// bits a pixel, and rows padded to four bytes, bottom-up unless the height
// is negative. 16 and 32 bits a pixel take channel masks (bit fields), 24 is
// blue, green, red. Run-length compressed BMPs are refused.
#include <vector>

#include "imagereaders.h"

static const int FILE_HEADER_BYTES = 14;
static const uint32_t BI_RGB = 0;
static const uint32_t BI_BITFIELDS = 3;
static const uint32_t BI_ALPHABITFIELDS = 6;
static const long BMP_CORE_HEADER = 12;
static const long BMP_INFO_HEADER = 40;
static const long BMP_LARGEST_HEADER = 124;
// Masks (up to four words) and a colour table of up to 256 entries.
static const long BMP_MAX_TABLE_BYTES = 16 + 256 * 4;

static uint32_t Le16(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8;
}

static uint32_t Le32(const uint8_t *p)
{
    return Le16(p) | Le16(p + 2) << 16;
}

// One channel of a pixel word: where its mask sits and how wide it is.
struct Channel {
    uint32_t mask;
    int shift;
    int bits;
};

static int SetChannel(uint32_t mask, Channel *c)
{
    c->mask = mask;
    c->shift = 0;
    c->bits = 0;
    if (!mask)
        return 1;
    while (!((mask >> c->shift) & 1))
        c->shift++;
    while (c->shift + c->bits < 32 && ((mask >> (c->shift + c->bits)) & 1))
        c->bits++;
    // Only one run of set bits.
    return (mask >> c->shift) == (c->bits == 32 ? 0xFFFFFFFFu : (1u << c->bits) - 1);
}

// The channel's value scaled to 0..255; absent channels read as `absent`.
static uint8_t ChannelValue(uint32_t word, const Channel *c, uint8_t absent)
{
    if (!c->mask)
        return absent;
    uint32_t v = (word & c->mask) >> c->shift;
    if (c->bits >= 8)
        return (uint8_t)(v >> (c->bits - 8));
    uint32_t top = (1u << c->bits) - 1;
    return (uint8_t)((v * 255 + top / 2) / top);
}

struct BmpLayout {
    long width, height;  // height > 0
    bool topDown;
    int bits;                  // 1, 4, 8, 16, 24 or 32
    Channel channels[4];       // red, green, blue, alpha, for 16 and 32 bits
    uint8_t palette[256 * 4];  // red, green, blue, 255 for each entry
    int paletteEntries;
};

// The channels of 16- and 32-bit pixels: BI_RGB's fixed ones, or masks from
// the information header (headerSize bytes at info) or right after it (rest).
static int ReadMasks(const uint8_t *info, long headerSize, uint32_t compression,
                     const std::vector<uint8_t> &rest, BmpLayout *layout, char *why)
{
    uint32_t masks[4] = {0, 0, 0, 0};
    if (compression == BI_RGB) {
        if (layout->bits == 16) {
            masks[0] = 0x7C00;
            masks[1] = 0x03E0;
            masks[2] = 0x001F;
        } else {
            masks[0] = 0x00FF0000;
            masks[1] = 0x0000FF00;
            masks[2] = 0x000000FF;
        }
    } else {
        int count = compression == BI_ALPHABITFIELDS ? 4 : 3;
        // Masks follow a 40-byte header; larger headers hold them.
        const uint8_t *at = info + BMP_INFO_HEADER;
        if (headerSize == BMP_INFO_HEADER) {
            if (rest.size() < (size_t)count * 4)
                return Refuse(why, "its channel masks are missing");
            at = rest.data();
        } else if (headerSize < BMP_INFO_HEADER + 4 * count) {
            return Refuse(why, "its header is too short for its channel masks");
        }
        if (headerSize > BMP_INFO_HEADER + 12)
            count = 4;
        for (int i = 0; i < count; i++)
            masks[i] = Le32(at + 4 * i);
    }
    for (int i = 0; i < 4; i++)
        if (!SetChannel(masks[i], &layout->channels[i]))
            return Refuse(why, "its channel mask 0x%08x is not one run of bits",
                          (unsigned)masks[i]);
    return 1;
}

static int ReadPalette(const std::vector<uint8_t> &rest, size_t at, long count, int entryBytes,
                       BmpLayout *layout, char *why)
{
    if (count > (1L << layout->bits) || count < 0)
        return Refuse(why, "its colour table has %ld entries, more than %d bits can index", count,
                      layout->bits);
    if (at + (size_t)count * entryBytes > rest.size())
        return Refuse(why, "its colour table runs into its pixel data");
    for (long i = 0; i < count; i++) {
        const uint8_t *e = rest.data() + at + i * entryBytes;
        uint8_t *p = layout->palette + 4 * i;
        p[0] = e[2];
        p[1] = e[1];
        p[2] = e[0];
        p[3] = 255;
    }
    layout->paletteEntries = (int)count;
    return 1;
}

// One row of the file into RGBA.
static int DecodeRow(const uint8_t *row, const BmpLayout *layout, uint8_t *rgba, char *why)
{
    for (long x = 0; x < layout->width; x++) {
        uint8_t *out = rgba + 4 * x;
        int bits = layout->bits;
        if (bits <= 8) {
            long bit = x * bits;
            int index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
            if (index >= layout->paletteEntries)
                return Refuse(why, "a pixel refers to colour %d of a table of %d", index,
                              layout->paletteEntries);
            for (int c = 0; c < 4; c++)
                out[c] = layout->palette[4 * index + c];
        } else if (bits == 24) {
            out[0] = row[3 * x + 2];
            out[1] = row[3 * x + 1];
            out[2] = row[3 * x];
            out[3] = 255;
        } else {
            uint32_t word = bits == 16 ? Le16(row + 2 * x) : Le32(row + 4 * x);
            for (int c = 0; c < 4; c++)
                out[c] = ChannelValue(word, &layout->channels[c], c == 3 ? 255 : 0);
        }
    }
    return 1;
}

int ReadBmpImage(FILE *file, long maxPixels, GreyImage *image, char *why)
{
    uint8_t head[FILE_HEADER_BYTES + BMP_LARGEST_HEADER];
    if (std::fread(head, 1, FILE_HEADER_BYTES + 4, file) != FILE_HEADER_BYTES + 4)
        return Refuse(why, "its BMP header ends early");
    long pixelsAt = Le32(head + 10);
    long headerSize = Le32(head + FILE_HEADER_BYTES);
    if (headerSize != BMP_CORE_HEADER && headerSize != BMP_INFO_HEADER && headerSize != 52 &&
        headerSize != 56 && headerSize != 108 && headerSize != BMP_LARGEST_HEADER)
        return Refuse(why, "its information header of %ld bytes is not one of BMP's", headerSize);
    uint8_t *info = head + FILE_HEADER_BYTES;
    if (std::fread(info + 4, 1, (size_t)headerSize - 4, file) != (size_t)headerSize - 4)
        return Refuse(why, "its BMP header ends early");
    static BmpLayout layout;
    long width, height;
    uint32_t planes, compression = BI_RGB, colours = 0;
    int entryBytes = 4;
    if (headerSize == BMP_CORE_HEADER) {
        width = Le16(info + 4);
        height = Le16(info + 6);
        planes = Le16(info + 8);
        layout.bits = (int)Le16(info + 10);
        entryBytes = 3;
    } else {
        width = (int32_t)Le32(info + 4);
        height = (int32_t)Le32(info + 8);
        planes = Le16(info + 12);
        layout.bits = (int)Le16(info + 14);
        compression = Le32(info + 16);
        colours = Le32(info + 32);
    }
    if (planes != 1)
        return Refuse(why, "it has %u planes, not 1", (unsigned)planes);
    int bits = layout.bits;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return Refuse(why, "it has %d bits a pixel, not 1, 4, 8, 16, 24 or 32", bits);
    bool masked = compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS;
    if (compression != BI_RGB && !(masked && (bits == 16 || bits == 32)))
        return Refuse(why, "its compression (type %u) is not supported: only uncompressed BMPs",
                      (unsigned)compression);
    layout.topDown = height < 0;
    layout.height = height < 0 ? -height : height;
    layout.width = width;
    if (!CheckImageSize(width, layout.height, maxPixels, why))
        return 0;
    // Between the headers and the pixels: the masks and the colour table,
    // then perhaps a gap, which is skipped unread.
    long between = pixelsAt - FILE_HEADER_BYTES - headerSize;
    if (between < 0)
        return Refuse(why, "its pixel data starts inside its header");
    std::vector<uint8_t> rest(
        (size_t)(between < BMP_MAX_TABLE_BYTES ? between : BMP_MAX_TABLE_BYTES));
    if (std::fread(rest.data(), 1, rest.size(), file) != rest.size() ||
        std::fseek(file, pixelsAt, SEEK_SET) != 0)
        return Refuse(why, "it ends before its pixel data");
    if (bits > 8 && bits != 24 && !ReadMasks(info, headerSize, compression, rest, &layout, why))
        return 0;
    if (bits <= 8 &&
        !ReadPalette(rest, 0, colours ? (long)colours : 1L << bits, entryBytes, &layout, why))
        return 0;
    if (!AllocateGreyImage(width, layout.height, maxPixels, image, why))
        return 0;
    size_t rowBytes = ((size_t)width * (size_t)bits + 31) / 32 * 4;
    std::vector<uint8_t> row(rowBytes), rgba((size_t)width * 4);
    for (long y = 0; y < layout.height; y++) {
        if (std::fread(row.data(), 1, rowBytes, file) != rowBytes)
            return Refuse(why, "its pixel data ends after %ld of %ld rows", y, layout.height);
        if (!DecodeRow(row.data(), &layout, rgba.data(), why))
            return 0;
        long outY = layout.topDown ? y : layout.height - 1 - y;
        RgbaToGrey(rgba.data(), width, image->grey + outY * width);
    }
    return 1;
}
