// The conversion's options, their defaults, and how a command line gives
// them (--fit, --fill, --invert, --band, --no-band, --floor, --ceiling,
// --blur): read alike by the picture tool's convert and preview and by the
// launchers, with the same limits and the same words for a bad value.
// Nothing here scales a picture (heightconvert.h does), so a program that
// only checks the options links no scaler.
#ifndef QEV_CONVERTOPTIONS_H
#define QEV_CONVERTOPTIONS_H

#include <getopt.h>

#include <cstdint>
#include <string>
#include <vector>

const int SCALE_FILL = 0;              // cover the frame, cropping the overflow
const int SCALE_FIT = 1;               // the whole picture, bars of LETTERBOX_HEIGHT around it
const uint8_t LETTERBOX_HEIGHT = 255;  // drawn black by the demo

struct ConvertOptions {
    int scale;         // SCALE_FILL or SCALE_FIT
    bool invert;       // height = 255 - grey
    int floorValue;    // heights at or below become 0 (flat ground)
    int ceilingValue;  // heights at or above become 255 (black peaks)
    int blurRadius;    // 0: none
    bool band;         // heights into 1..254, before floor and ceiling (BandHeight)
};

// The relief band: 0..255 onto 1..254, so that flat black and flat white lie
// inside the lit range, never the red ground (0) nor the black peaks (255).
inline int BandHeight(int h)
{
    return 1 + (253 * h + 127) / 255;
}

// What the tool, the launchers and the page convert with: the frame filled,
// in the relief band, nothing else. With band off as well, a grey picture of
// the frame's size comes out unchanged.
void DefaultConvertOptions(ConvertOptions *options);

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

// The conversion's long options for getopt_long, then own (a program's
// own, ended by a zeroed entry as getopt_long's table is).
std::vector<option> ConvertLongOptions(const option *own);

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
