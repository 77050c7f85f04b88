// The demo's frames for a height map, rendered without a display by the
// project's own renderer, and written as a PNG picture or an animated GIF.
#ifndef QEV_PREVIEW_H
#define QEV_PREVIEW_H

#include <cstdint>

#include "render/render.h"

// The renderer's tables and the light's path, as the program sets them up.
struct Preview {
    int lightMap[LIGHT_MAP_SIZE * LIGHT_MAP_SIZE];
    uint32_t blueRamp[RAMP_SIZE];
    uint32_t redRamp[RAMP_SIZE];
    FastShade fast;
    LightPath path;
    int frame;  // frames rendered so far
    const uint32_t *heightMap;
};

// heightMap: FRAME_WIDTH * FRAME_HEIGHT grey words; it must outlive preview.
void StartPreview(Preview *preview, const uint32_t *heightMap);

// Moves the light on to frame k (k > preview->frame, counting from 1) and
// shades it into pixels, whose border the caller has cleared.
void RenderPreviewFrame(Preview *preview, int k, uint32_t *pixels);

// Writes colour words as an RGB PNG. Returns 1 on success.
int WritePngFile(const char *path, const uint32_t *pixels, int width, int height);

// An animated GIF being written; its palette holds black and both ramps.
struct GifWriter;
GifWriter *OpenGif(const char *path, const uint32_t *blueRamp, const uint32_t *redRamp, int width,
                   int height, int centiseconds);
int AddGifFrame(GifWriter *w, const uint32_t *pixels);
// Ends the file and frees w; with ok 0, or after any failed write, nothing
// is left at path. Returns 1 when the GIF is complete.
int CloseGif(GifWriter *w, int ok);

#endif
