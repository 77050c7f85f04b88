// Colour to grey, the one way every reader and the web page turn a picture
// grey (see imageread.h).
#include "imageread.h"

void RgbaToGrey(const uint8_t *rgba, long count, uint8_t *grey)
{
    for (long i = 0; i < count; i++) {
        const uint8_t *p = rgba + 4 * i;
        int luma = (77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8;
        grey[i] = (uint8_t)((luma * p[3] + 127) / 255);
    }
}
