// The grey image and the limits every format shares (see greyimage.h).
#include "greyimage.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

// Guards the grey buffer that readers fill: AllocateGreyImage passes a size through CheckImageSize
// before it calls malloc, and FreeGreyImage releases the result. Both checks report through
// Refuse, whose 0 is returned directly as the failure.
int Refuse(char *why, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(why, WHY_SIZE, format, args);
    va_end(args);
    return 0;
}

int CheckImageSize(long width, long height, long maxPixels, char *why)
{
    if (width <= 0 || height <= 0)
        return Refuse(why, "the image has no pixels (%ld x %ld)", width, height);
    if (width > IMAGE_MAX_SIDE || height > IMAGE_MAX_SIDE)
        return Refuse(why, "the image is %ld x %ld pixels, more than %d a side", width, height,
                      IMAGE_MAX_SIDE);
    // With both sides at most 16384 the product is at most 268435456, which fits even a 32-bit
    // long.
    if (width * height > maxPixels)
        return Refuse(why, "the image is %ld x %ld pixels, more than %ld in all", width, height,
                      maxPixels);
    return 1;
}

int AllocateGreyImage(long width, long height, long maxPixels, GreyImage *image, char *why)
{
    if (!CheckImageSize(width, height, maxPixels, why))
        return 0;
    image->grey = (uint8_t *)std::malloc((size_t)width * (size_t)height);
    if (!image->grey)
        return Refuse(why, "there is not enough memory for %ld x %ld pixels", width, height);
    image->width = (int)width;
    image->height = (int)height;
    return 1;
}

void FreeGreyImage(GreyImage *image)
{
    std::free(image->grey);
    // free accepts NULL, so a second call does no harm.
    image->grey = NULL;
    image->width = image->height = 0;
}

// The one way every reader and the web page turn a picture grey.
void RgbaToGrey(const uint8_t *rgba, long count, uint8_t *grey)
{
    for (long i = 0; i < count; i++) {
        const uint8_t *p = rgba + 4 * i;
        // The weights add up to 256, so white gives (65280 + 128) >> 8 = 255, still within a byte.
        int luma = (77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8;
        // Luma 200 at alpha 128 gives (25600 + 127) / 255 = 100.
        grey[i] = (uint8_t)((luma * p[3] + 127) / 255);
    }
}
