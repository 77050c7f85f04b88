// The PCX header's fields, for the tools that read and write pictures of
// any kind (see pcx.h): where each lies, read and written by that one table.
#include "pcx.h"

#include <cstring>

// Converts between the raw bytes of a PCX header and a PcxHeader of plain numbers. ParsePcxHeader
// and FillPcxHeader go opposite ways, and both reach the bytes through FieldOf and PutField, which
// look up a field's place in PCX_FIELDS by its PcxField number. The enum and the table must
// therefore keep the same order, and a new field needs an entry at the same position in both.
// GreyPcxHeader builds a header in memory that FillPcxHeader can turn into bytes.
enum PcxField {
    FIELD_MAKER,
    FIELD_VERSION,
    FIELD_ENCODING,
    FIELD_BITS,
    FIELD_X_MIN,
    FIELD_Y_MIN,
    FIELD_X_MAX,
    FIELD_Y_MAX,
    FIELD_H_DPI,
    FIELD_V_DPI,
    FIELD_PLANES,
    FIELD_LINE_BYTES,
    FIELD_PALETTE_TYPE,
    FIELD_SCREEN_WIDTH,
    FIELD_SCREEN_HEIGHT,
    FIELD_COUNT
};

// Offset and width in bytes of each field, in PcxField order; two-byte
// fields are little-endian. Bytes 16-63 hold a 16-colour palette, and the
// rest up to PCX_HEADER_SIZE nothing.
struct PcxFieldPlace {
    int offset, bytes;
};
// An entry left out at the end would still compile, as offset 0 and width 0, and its field would
// then read byte 0.
static const PcxFieldPlace PCX_FIELDS[FIELD_COUNT] = {
    {0, 1},  {1, 1},  {2, 1},  {3, 1},  {4, 2},  {6, 2},  {8, 2},  {10, 2},
    {12, 2}, {14, 2}, {65, 1}, {66, 2}, {68, 2}, {70, 2}, {72, 2},
};

static const long PCX_DPI = 72;

static long FieldOf(const uint8_t *head, PcxField field)
{
    const PcxFieldPlace &place = PCX_FIELDS[field];
    long value = head[place.offset];
    // Low byte first: 0x7F then 0x02 gives 0x027F, or 639.
    if (place.bytes == 2)
        value |= (long)head[place.offset + 1] << 8;
    return value;
}

// Keeps only the low 8 or 16 bits, so the value must fit its field.
static void PutField(uint8_t *head, PcxField field, long value)
{
    const PcxFieldPlace &place = PCX_FIELDS[field];
    head[place.offset] = (uint8_t)(value & 0xFF);
    if (place.bytes == 2)
        head[place.offset + 1] = (uint8_t)((value >> 8) & 0xFF);
}

void ParsePcxHeader(const uint8_t *head, PcxHeader *header)
{
    header->maker = (int)FieldOf(head, FIELD_MAKER);
    header->version = (int)FieldOf(head, FIELD_VERSION);
    header->encoding = (int)FieldOf(head, FIELD_ENCODING);
    header->bitsPerPixel = (int)FieldOf(head, FIELD_BITS);
    // The window's corners are both inside the picture, hence the + 1: 0 to 639 is 640 wide.
    // Nothing is checked, so a maximum below the minimum gives a size of 0 or less.
    header->width = FieldOf(head, FIELD_X_MAX) - FieldOf(head, FIELD_X_MIN) + 1;
    header->height = FieldOf(head, FIELD_Y_MAX) - FieldOf(head, FIELD_Y_MIN) + 1;
    header->hDpi = FieldOf(head, FIELD_H_DPI);
    header->vDpi = FieldOf(head, FIELD_V_DPI);
    header->planes = (int)FieldOf(head, FIELD_PLANES);
    header->lineBytes = FieldOf(head, FIELD_LINE_BYTES);
    header->paletteType = (int)FieldOf(head, FIELD_PALETTE_TYPE);
    header->screenWidth = FieldOf(head, FIELD_SCREEN_WIDTH);
    header->screenHeight = FieldOf(head, FIELD_SCREEN_HEIGHT);
}

void FillPcxHeader(const PcxHeader *header, uint8_t *head)
{
    // Must come first: it also sets the window's minimum corner, which is not written below, to
    // (0, 0).
    std::memset(head, 0, PCX_HEADER_SIZE);
    PutField(head, FIELD_MAKER, header->maker);
    PutField(head, FIELD_VERSION, header->version);
    PutField(head, FIELD_ENCODING, header->encoding);
    PutField(head, FIELD_BITS, header->bitsPerPixel);
    // With the minimum at 0, the last column is width - 1: 640 is stored as 639, and
    // ParsePcxHeader gets 640 back.
    PutField(head, FIELD_X_MAX, header->width - 1);
    PutField(head, FIELD_Y_MAX, header->height - 1);
    PutField(head, FIELD_H_DPI, header->hDpi);
    PutField(head, FIELD_V_DPI, header->vDpi);
    PutField(head, FIELD_PLANES, header->planes);
    PutField(head, FIELD_LINE_BYTES, header->lineBytes);
    PutField(head, FIELD_PALETTE_TYPE, header->paletteType);
    PutField(head, FIELD_SCREEN_WIDTH, header->screenWidth);
    PutField(head, FIELD_SCREEN_HEIGHT, header->screenHeight);
}

PcxHeader GreyPcxHeader(long width, long height)
{
    // Starts uninitialised, so every field of PcxHeader has to be set below, including one added
    // later.
    PcxHeader h;
    h.maker = PCX_MAKER;
    h.version = PCX_PALETTE_VERSION;
    h.encoding = PCX_RLE;
    h.bitsPerPixel = 8;
    h.planes = 1;
    h.width = width;
    h.height = height;
    h.lineBytes = width;
    h.hDpi = h.vDpi = PCX_DPI;
    h.paletteType = PCX_GREY_PALETTE;
    h.screenWidth = width;
    h.screenHeight = height;
    return h;
}
