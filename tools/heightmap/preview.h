// The demo's frames for a height map, rendered without a display by the
// project's own renderer, and written as a PNG picture, an animated GIF or
// a lossless animated WebP.
#ifndef QEV_PREVIEW_H
#define QEV_PREVIEW_H

#include <cstdint>

#include <gif_lib.h>

#include "outfile.h"
#include "render/fastshade.h"  // the make-up of the FastShade held here
#include "render/render.h"

// The renderer's tables and the light's path, as the program sets them up.
struct Preview {
    int lightMap[LIGHT_MAP_SIZE * LIGHT_MAP_SIZE];
    uint32_t blueRamp[RAMP_SIZE];
    uint32_t redRamp[RAMP_SIZE];
    FastShade fast;
    LightPath path;
    int frame;           // frames rendered so far
    int lightX, lightY;  // the light of the last of them
    const uint32_t *heightMap;
};

// heightMap: FRAME_WIDTH * FRAME_HEIGHT grey words; it must outlive preview.
void StartPreview(Preview *preview, const uint32_t *heightMap);

// Moves the light on to frame k (k >= preview->frame, counting from 1) and
// shades it into pixels, whose border the caller has cleared.
void RenderPreviewFrame(Preview *preview, int k, uint32_t *pixels);

// Writes colour words as an RGB PNG. Returns 1 on success.
int WritePngFile(const char *path, const uint32_t *pixels, int width, int height);

// An animated GIF of frames FRAME_WIDTH x FRAME_HEIGHT being written; its
// palette holds black and both ramps, and each colour word finds its entry
// through a table of GIF_KEYS slots.
const int GIF_KEYS = 1 << 15;
struct GifWriter {
    GifFileType *gif;
    OutputFile out;
    int centiseconds;
    int ok;
    uint8_t keyUsed[GIF_KEYS];
    uint32_t keyWord[GIF_KEYS];
    uint8_t keyEntry[GIF_KEYS];  // the palette entry
    uint8_t line[FRAME_WIDTH];
};
// Each returns 1 while everything has gone through.
int OpenGif(GifWriter *w, const char *path, const uint32_t *blueRamp, const uint32_t *redRamp,
            int centiseconds);
int AddGifFrame(GifWriter *w, const uint32_t *pixels);
// Ends the file; with ok 0, or after any failed write, nothing is left at
// path. Returns 1 when the GIF is complete.
int CloseGif(GifWriter *w, int ok);

// A lossless animated WebP of frames FRAME_WIDTH x FRAME_HEIGHT being made
// (previewwebp.cpp, through libwebp's animation encoder): every colour kept,
// each frame shown for milliseconds, looping.
struct WebpClip;  // the encoder's state
struct WebpClipWriter {
    WebpClip *clip;
    OutputFile out;
    int milliseconds;
    int frames;
    int ok;
};
// As for a GIF: each returns 1 while everything has gone through, and the
// file is written whole at the close or not at all.
int OpenWebpClip(WebpClipWriter *w, const char *path, int milliseconds);
int AddWebpFrame(WebpClipWriter *w, const uint32_t *pixels);
int CloseWebpClip(WebpClipWriter *w, int ok);

#endif
