// One reader a format, each decoding a whole picture into grey values or
// refusing it with a reason; ReadImage (imageread.h) picks one by the
// file's first bytes.
#ifndef QEV_IMAGEREADERS_H
#define QEV_IMAGEREADERS_H

#include <cstdio>

#include "greyimage.h"

// What the JPEG decoder may hold besides the picture's coefficients (which
// a progressive picture keeps, all of them: 2 bytes a sample, so at most
// 8 bytes a pixel for the JPEG_MAX_COMPONENTS of a CMYK one), and how many
// scans a progressive picture may have.
const long JPEG_MAX_MEMORY = 128L * 1024 * 1024;
const int JPEG_MAX_COMPONENTS = 4;
const int JPEG_MAX_SCANS = 100;

// A HEIF file is read whole before libheif looks at it: no larger than
// this, which a HEIC or AVIF at the pixel limit needs only when lossless.
const long HEIF_MAX_FILE_BYTES = 128L * 1024 * 1024;

// Each takes file from its start; as ReadImage.
int ReadPngImage(FILE *file, long maxPixels, GreyImage *image, char *why);
int ReadJpegImage(FILE *file, long maxPixels, const DecodeTarget *target, GreyImage *image,
                  char *why);
int ReadGifImage(FILE *file, long maxPixels, GreyImage *image, char *why);
int ReadBmpImage(FILE *file, long maxPixels, GreyImage *image, char *why);
int ReadPgmImage(FILE *file, long maxPixels, GreyImage *image, char *why);
int ReadPcxImage(FILE *file, long maxPixels, GreyImage *image, char *why);
int ReadWebpImage(FILE *file, long maxPixels, GreyImage *image, char *why);
int ReadHeifImage(FILE *file, long maxPixels, GreyImage *image, char *why);

#endif
