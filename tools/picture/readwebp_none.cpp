// The WebP reader of a build without libwebp: every WebP is refused, saying
// so.
#include "imagereaders.h"

int ReadWebpImage(FILE *file, long maxPixels, GreyImage *image, char *why)
{
    (void)file;
    (void)maxPixels;
    (void)image;
    return Refuse(why, "this build of the tool reads no WebP pictures");
}
