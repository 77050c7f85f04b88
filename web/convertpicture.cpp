// The page's own picture: the RGBA pixels the browser decoded from a file the
// visitor chose, turned into the demo's picture by the picture tool's own
// conversion with the options qev-demo uses (the relief band, the frame
// filled), and encoded as the PCX file the demo reads.
#include <emscripten.h>

#include <cstdlib>
#include <vector>

#include "heightconvert.h"
#include "heightmap/pcxwrite.h"
#include "imageread.h"
#include "render/render.h"

// Writes the PCX into pcx, which holds PcxMaxFileSize(800, 600) bytes, and
// returns its size; 0 when the picture cannot be scaled to the frame.
extern "C" EMSCRIPTEN_KEEPALIVE size_t ConvertRgbaToPcx(const uint8_t *rgba, int width, int height,
                                                        uint8_t *pcx)
{
    std::vector<uint8_t> grey((size_t)width * height);
    RgbaToGrey(rgba, (long)width * height, grey.data());
    ConvertOptions options;
    DefaultConvertOptions(&options);
    options.band = true;
    static uint8_t heights[FRAME_WIDTH * FRAME_HEIGHT];
    if (!ConvertToHeights(grey.data(), width, height, &options, heights))
        return 0;
    return EncodePcx(heights, FRAME_WIDTH, FRAME_HEIGHT, pcx);
}
