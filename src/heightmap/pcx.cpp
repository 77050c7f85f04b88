// PCX height-map reader. Codes of the stream: a byte with both top bits set
// is a run of (b & 0x3F) copies of the next byte; any other byte is a pixel.
#include "pcx.h"

#include <cstdlib>

static const int PCX_REFUSED_STATUS = 1;

int DecodePcxStream(FILE *file, unsigned count, uint32_t *entries)
{
    unsigned k = 0;
    while (k < count) {
        int b = std::fgetc(file);
        if (b == EOF)
            return 0;
        if ((b & PCX_RUN_FLAGS) == PCX_RUN_FLAGS) {
            int v = std::fgetc(file);
            if (v == EOF)
                return 0;
            unsigned n = (unsigned)(b & PCX_RUN_COUNT);
            for (; n > 0 && k < count; n--)
                entries[k++] = (uint32_t)v * GREY_WORD;
        } else {
            entries[k++] = (uint32_t)b * GREY_WORD;
        }
    }
    return 1;
}

int ReadPcxFile(const char *path, unsigned count, uint32_t *entries)
{
    FILE *file = std::fopen(path, "rb");
    if (!file)
        return 0;
    int decoded =
        std::fseek(file, PCX_HEADER_SIZE, SEEK_SET) == 0 && DecodePcxStream(file, count, entries);
    std::fclose(file);
    return decoded;
}

int loadpcx(const char *path, unsigned count, uint32_t *entries)
{
    if (!ReadPcxFile(path, count, entries))
        std::exit(PCX_REFUSED_STATUS);
    return 1;
}
