// The formats the page leaves to the browser's own decoder: the page's module
// holds no JPEG or GIF library, and the page hands such files to the browser,
// never to the tool's reader.
#include "imagereaders.h"

int ReadJpegImage(FILE *file, long maxPixels, const DecodeTarget *target, GreyImage *image,
                  char *why)
{
    (void)file;
    (void)maxPixels;
    (void)target;
    (void)image;
    return Refuse(why, "the page reads JPEG pictures through the browser");
}

int ReadGifImage(FILE *file, long maxPixels, GreyImage *image, char *why)
{
    (void)file;
    (void)maxPixels;
    (void)image;
    return Refuse(why, "the page reads GIF pictures through the browser");
}
