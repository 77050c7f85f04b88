// HEIC and AVIF where the build has no libheif: named, and refused with
// what to do.
#include "imagereaders.h"

int ReadHeifImage(FILE *, long, GreyImage *, char *why)
{
    return Refuse(why, "it is a HEIC or AVIF photo, which this build cannot decode: export it "
                       "as JPEG");
}
