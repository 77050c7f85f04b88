// libFuzzer target for the picture tool's whole image-to-heights path: the
// first bytes of an input pick convert's options, the rest is the image
// file, read by whichever decoder its first bytes call for, then scaled,
// blurred and levelled into a frame of heights. Every input must end either
// refused with a reason and nothing held, or converted.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "heightconvert.h"
#include "imageread.h"
#include "render/render.h"

// Small enough that one input takes milliseconds; the limit checks are the
// same code whatever the number.
static const long FUZZ_MAX_PIXELS = 1L << 20;
static const size_t OPTION_BYTES = 4;
static const int FUZZ_TARGET_WIDTH = 80, FUZZ_TARGET_HEIGHT = 60;

static uint8_t g_heights[FRAME_WIDTH * FRAME_HEIGHT];

static void OptionsFrom(const uint8_t *bytes, ConvertOptions *options)
{
    DefaultConvertOptions(options);
    options->scale = bytes[0] & 1 ? SCALE_FIT : SCALE_FILL;
    options->invert = (bytes[0] & 2) != 0;
    options->blurRadius = (bytes[0] >> 2) & 3;
    options->band = (bytes[0] & 16) != 0;
    int a = bytes[1], b = bytes[2];
    options->floorValue = a < b ? a : b;
    options->ceilingValue = a < b ? b : a;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < OPTION_BYTES)
        return 0;
    ConvertOptions options;
    OptionsFrom(data, &options);
    FILE *file = fmemopen((void *)(data + OPTION_BYTES), size - OPTION_BYTES, "rb");
    if (!file)
        std::abort();
    GreyImage image;
    char why[WHY_SIZE];
    why[0] = '\0';
    // A small target, so that pictures within the fuzzer's limit are decoded
    // at a reduced scale too.
    DecodeTarget target = ConversionTarget(&options);
    if (data[3] & 1) {
        target.width = FUZZ_TARGET_WIDTH;
        target.height = FUZZ_TARGET_HEIGHT;
    }
    int read = ReadImage(file, FUZZ_MAX_PIXELS, &target, &image, why);
    std::fclose(file);
    if (!read) {
        if (why[0] == '\0' || image.grey)
            std::abort();  // a refusal with no reason, or memory left behind
        return 0;
    }
    if (image.width <= 0 || image.height <= 0 || (long)image.width * image.height > FUZZ_MAX_PIXELS)
        std::abort();
    if (!ConvertToHeights(image.grey, image.width, image.height, &options, g_heights))
        std::abort();
    FreeGreyImage(&image);
    return 0;
}
