// The demo's frames for a height map, rendered without a display by the
// project's own renderer, and written as a PNG picture, an animated GIF or
// a lossless animated WebP.
#ifndef QEV_PREVIEW_H
#define QEV_PREVIEW_H

#include <cstdint>

#include <gif_lib.h>

#include "outfile.h"
#include "render/demoframes.h"

// Moves demo on to frame k (k >= demo->frame) and draws it into pixels,
// whose border the caller has cleared.
void DrawPreviewFrame(DemoFrames *demo, int k, uint32_t *pixels);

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
