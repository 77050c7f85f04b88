// The one placement of a picture as the demo's, for every program that
// takes one: a picture the demo shows as it is has its bytes copied, up to
// the end of its pixel data; any other, or one the options reshape, is read,
// converted and written as the demo's PCX. The decision and its copy
// (placeasitis.cpp) call no reader, so that the Linux launcher, which
// converts in a child, links none; the conversion is placepicture.cpp's.
#ifndef QEV_PLACEPICTURE_H
#define QEV_PLACEPICTURE_H

#include <cstdio>

#include "convertoptions.h"

// What a placement did. why (WHY_SIZE bytes) says why it did not place.
enum {
    PLACED,            // the demo's picture is written to out
    PLACE_TO_CONVERT,  // not shown as it is: nothing was written, it is to be converted
    PLACE_REFUSED,     // the reader or the conversion refused it
    PLACE_UNREAD,      // in could not be read (errno's words)
    PLACE_UNWRITTEN    // out could not be written (errno's words)
};

// The first bytes of in (all of it when bytes < 0), from its start, to out,
// flushed. PLACED, PLACE_UNREAD when in ends first or fails, or
// PLACE_UNWRITTEN.
int CopyPictureStart(FILE *in, long bytes, FILE *out, char *why);

// The decision, and its act when the picture is shown as it is: when no
// option reshapes it (reshaping false) and the demo reads in as it is, its
// header and pixel data are copied to out. Otherwise PLACE_TO_CONVERT, out
// untouched.
int PlaceAsItIs(FILE *in, bool reshaping, FILE *out, char *why);

// The other act: the picture in read from its start, converted with
// options and written to out as the demo's PCX, flushed.
int WriteConvertedPicture(FILE *in, const ConvertOptions *options, FILE *out, char *why);

// The whole placement: PlaceAsItIs, else WriteConvertedPicture. Never
// PLACE_TO_CONVERT.
int PlaceDemoPicture(FILE *in, const ConvertOptions *options, bool reshaping, FILE *out, char *why);

#endif
