// The conversion's options as a command line gives them (--fit, --fill,
// --invert, --band, --no-band, --floor, --ceiling, --blur): read alike by
// the picture tool's convert and preview and by the Windows launcher, with
// the same limits and the same words for a bad value.
#ifndef QEV_CONVERTOPTIONS_H
#define QEV_CONVERTOPTIONS_H

#include <string>

#include "heightconvert.h"

// getopt_long's values for them; a program's own options take values from
// CONVERT_OPTIONS_END on.
enum {
    OPT_FIT = 256,
    OPT_FILL,
    OPT_INVERT,
    OPT_BAND,
    OPT_NO_BAND,
    OPT_FLOOR,
    OPT_CEILING,
    OPT_BLUR,
    CONVERT_OPTIONS_END
};

// A whole decimal number from low to high; 0 if text is anything else.
int ParseNumber(const char *text, int low, int high, int *value);

// Takes option c, with its value, into options; *shaping is set by those
// that change what a picture the demo reads as it is would look like (all
// but the band's two). Returns 1 when taken, 0 with *problem saying what is
// wrong with the value, or -1 when c is not one of the conversion's.
int TakeConvertOption(int c, const char *value, ConvertOptions *options, bool *shaping,
                      std::string *problem);

// Whether the options, all read, agree: the floor may not lie above the
// ceiling. Returns 1, or 0 with *problem set.
int CheckConvertOptions(const ConvertOptions *options, std::string *problem);

#endif
