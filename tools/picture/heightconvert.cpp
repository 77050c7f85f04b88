// From a decoded picture to the demo's height map (see heightconvert.h).
#include "heightconvert.h"

#include <cstring>
#include <vector>

#include <stb_image_resize.h>

#include "render/render.h"

DecodeTarget ConversionTarget(const ConvertOptions *options)
{
    DecodeTarget target = {FRAME_WIDTH, FRAME_HEIGHT, options->scale == SCALE_FIT};
    return target;
}

// One box pass along lines of `count` samples `stride` apart.
static void BoxPass(uint8_t *data, int lines, int lineStep, int count, int stride, int radius,
                    std::vector<int> *scratch)
{
    std::vector<int> &line = *scratch;
    line.resize((size_t)count);
    int width = 2 * radius + 1;
    for (int l = 0; l < lines; l++) {
        uint8_t *at = data + (long)l * lineStep;
        for (int i = 0; i < count; i++)
            line[(size_t)i] = at[(long)i * stride];
        for (int i = 0; i < count; i++) {
            int sum = 0;
            for (int k = -radius; k <= radius; k++) {
                int j = i + k < 0 ? 0 : i + k >= count ? count - 1 : i + k;
                sum += line[(size_t)j];
            }
            at[(long)i * stride] = (uint8_t)((sum + width / 2) / width);
        }
    }
}

void BlurHeights(uint8_t *heights, int width, int height, int radius)
{
    if (radius <= 0)
        return;
    std::vector<int> scratch;
    for (int pass = 0; pass < 2; pass++) {
        BoxPass(heights, height, width, width, 1, radius, &scratch);
        BoxPass(heights, width, 1, height, width, radius, &scratch);
    }
}

void LevelHeights(uint8_t *heights, int count, const ConvertOptions *options)
{
    for (int i = 0; i < count; i++) {
        int v = options->invert ? 255 - heights[i] : heights[i];
        if (options->band)
            v = BandHeight(v);
        if (v <= options->floorValue)
            v = 0;
        else if (v >= options->ceilingValue)
            v = 255;
        heights[i] = (uint8_t)v;
    }
}

// Round(a * b / c) for positive values.
static int ScaleRound(long a, long b, long c)
{
    return (int)((a * b + c / 2) / c);
}

// Resizes grey (w x h) into out (outW x outH); the same size is a copy, so a
// picture of the frame's size keeps its exact values.
static int Resize(const uint8_t *grey, int w, int h, int stride, uint8_t *out, int outW, int outH)
{
    if (w == outW && h == outH) {
        for (int y = 0; y < h; y++)
            std::memcpy(out + (long)y * outW, grey + (long)y * stride, (size_t)w);
        return 1;
    }
    return stbir_resize_uint8(grey, w, h, stride, out, outW, outH, 0, 1);
}

int ConvertToHeights(const uint8_t *grey, int width, int height, const ConvertOptions *options,
                     uint8_t *out)
{
    const int W = FRAME_WIDTH, H = FRAME_HEIGHT;
    bool wider = (long)width * H > (long)W * height;
    if (options->scale == SCALE_FILL) {
        // The centred part of the picture with the frame's shape.
        int cropW = wider ? ScaleRound(height, W, H) : width;
        int cropH = wider ? height : ScaleRound(width, H, W);
        cropW = cropW < 1 ? 1 : cropW;
        cropH = cropH < 1 ? 1 : cropH;
        const uint8_t *from = grey + (long)((height - cropH) / 2) * width + (width - cropW) / 2;
        if (!Resize(from, cropW, cropH, width, out, W, H))
            return 0;
        BlurHeights(out, W, H, options->blurRadius);
        LevelHeights(out, W * H, options);
        return 1;
    }
    // Fit: the whole picture, centred, with bars where it does not reach.
    int fitW = wider ? W : ScaleRound(width, H, height);
    int fitH = wider ? ScaleRound(height, W, width) : H;
    fitW = fitW < 1 ? 1 : fitW;
    fitH = fitH < 1 ? 1 : fitH;
    std::vector<uint8_t> inner((size_t)fitW * fitH);
    if (!Resize(grey, width, height, width, inner.data(), fitW, fitH))
        return 0;
    BlurHeights(inner.data(), fitW, fitH, options->blurRadius);
    LevelHeights(inner.data(), fitW * fitH, options);
    std::memset(out, LETTERBOX_HEIGHT, (size_t)W * H);
    int x0 = (W - fitW) / 2, y0 = (H - fitH) / 2;
    for (int y = 0; y < fitH; y++)
        std::memcpy(out + (long)(y0 + y) * W + x0, inner.data() + (long)y * fitW, (size_t)fitW);
    return 1;
}
