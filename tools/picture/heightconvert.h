// From a decoded picture to the demo's height map: grey, scaled to the frame
// (cropped to fill it or letterboxed to fit), softened, inverted, levelled.
#ifndef QEV_HEIGHTCONVERT_H
#define QEV_HEIGHTCONVERT_H

#include <cstdint>

#include "convertoptions.h"
#include "greyimage.h"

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
