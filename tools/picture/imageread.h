// Reading a picture file someone hands a program: its format told by its
// first bytes, and its pixels decoded whole into grey values (greyimage.h)
// by that format's reader, or refused with a reason.
#ifndef QEV_IMAGEREAD_H
#define QEV_IMAGEREAD_H

#include <cstdio>

#include "greyimage.h"

// Decodes the picture in file into image, its colours turned grey (luma, laid
// over black by any alpha). maxPixels is IMAGE_MAX_PIXELS or less; target
// may be NULL. Returns 1 when every pixel was decoded; otherwise 0, with why
// saying what is wrong and nothing left allocated.
int ReadImage(FILE *file, long maxPixels, const DecodeTarget *target, GreyImage *image, char *why);

#endif
