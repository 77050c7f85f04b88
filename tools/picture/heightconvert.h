// From a decoded picture to the demo's height map: grey, scaled to the frame
// (cropped to fill it or letterboxed to fit), softened, inverted, levelled.
#ifndef QEV_HEIGHTCONVERT_H
#define QEV_HEIGHTCONVERT_H

#include <cstdint>

#include "imageread.h"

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

// What the tool, the launcher and the page convert with: the frame filled,
// in the relief band, nothing else. With band off as well, a grey picture of
// the frame's size comes out unchanged.
void DefaultConvertOptions(ConvertOptions *options);

// What the conversion makes of a decoded picture, for the decoder: the frame
// covered (fill) or fitted.
DecodeTarget ConversionTarget(const ConvertOptions *options);

// Two passes of a (2 radius + 1)-wide box average across and down, edges
// repeated: a soft blur close to a Gaussian.
void BlurHeights(uint8_t *heights, int width, int height, int radius);

// Invert, band, then floor, then ceiling, in place.
void LevelHeights(uint8_t *heights, int count, const ConvertOptions *options);

// The whole conversion of a width x height grey picture into out, a frame
// of FRAME_WIDTH x FRAME_HEIGHT heights. Returns 0 if scaling failed.
int ConvertToHeights(const uint8_t *grey, int width, int height, const ConvertOptions *options,
                     uint8_t *out);

#endif
