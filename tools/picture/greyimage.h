// The grey image every reader decodes into, and the limits every format
// shares: sizes checked before anything is allocated, refusals in one line.
#ifndef QEV_GREYIMAGE_H
#define QEV_GREYIMAGE_H

#include <cstddef>
#include <cstdint>

// No side longer than this, and no more pixels than IMAGE_MAX_PIXELS: a
// decoded picture takes at most 64 MB of grey values.
const int IMAGE_MAX_SIDE = 16384;
const long IMAGE_MAX_PIXELS = 64L * 1000 * 1000;

// Room for a refusal's reason: one line, without the file name.
const size_t WHY_SIZE = 160;

// The formats ReadImage reads, in the words the tool's help, the man pages,
// the package description and the READMEs use (a test holds them to it).
#define IMAGE_FORMATS "PNG, JPEG, GIF, BMP, PGM, PCX, WebP, HEIC or AVIF"
const char *const NOT_AN_IMAGE = "not a " IMAGE_FORMATS " image";

// What the caller makes of a decoded picture: it resizes it to cover a frame
// of width x height, cropping the overflow, or (fit) to fit inside it. A
// JPEG at least twice that size each way is decoded at the smallest reduced
// scale that still leaves at least what the resize needs. NULL: every pixel.
struct DecodeTarget {
    int width;
    int height;
    bool fit;
};

struct GreyImage {
    int width;
    int height;
    uint8_t *grey;  // width * height values, row-major; NULL until allocated
};

// Checks width x height against the limits (maxPixels is IMAGE_MAX_PIXELS
// or less), and allocates image->grey. Each returns 0, with why set, when
// it refuses.
int CheckImageSize(long width, long height, long maxPixels, char *why);
int AllocateGreyImage(long width, long height, long maxPixels, GreyImage *image, char *why);

void FreeGreyImage(GreyImage *image);

// Formats the reason into why (WHY_SIZE bytes) and returns 0, the refusal.
int Refuse(char *why, const char *format, ...) __attribute__((format(printf, 2, 3)));

// grey[i] from rgba[4i..4i+3]: luma (77 R + 150 G + 29 B + 128) / 256, laid
// over black by its alpha; r = g = b gives back r when opaque.
void RgbaToGrey(const uint8_t *rgba, long count, uint8_t *grey);

#endif
