// The PCX header's fields, for the tools that read pictures of any kind
// (see pcx.h); the demo reads its stream alone.
#include "pcx.h"

static long Le16(const uint8_t *p)
{
    return (long)p[0] | (long)p[1] << 8;
}

void ParsePcxHeader(const uint8_t *head, PcxHeader *header)
{
    header->maker = head[0];
    header->version = head[1];
    header->encoding = head[2];
    header->bitsPerPixel = head[3];
    header->width = Le16(head + 8) - Le16(head + 4) + 1;
    header->height = Le16(head + 10) - Le16(head + 6) + 1;
    header->planes = head[65];
    header->lineBytes = Le16(head + 66);
}
