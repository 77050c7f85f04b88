// Lossless animated WebP clips of the demo's frames, through libwebp's
// animation encoder (see preview.h).
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdio>
#include <cstdlib>

#include "preview.h"

struct WebpClip {
    WebPAnimEncoder *encoder;
    WebPConfig config;
    WebPPicture picture;
};

int OpenWebpClip(WebpClipWriter *w, const char *path, int milliseconds)
{
    w->milliseconds = milliseconds;
    w->frames = 0;
    w->clip = (WebpClip *)std::calloc(1, sizeof(WebpClip));
    w->ok = w->clip && WebPPictureInit(&w->clip->picture) && OpenOutputFile(path, &w->out);
    if (!w->ok)
        return 0;
    WebPAnimEncoderOptions options;
    // A clip small enough to share: the encoder finds what changed from the
    // frame before, and compresses it without loss at a middle effort (a
    // turn in a few seconds; the most effort saves a fifth more in 25 times
    // the time).
    w->ok = WebPAnimEncoderOptionsInit(&options) && WebPConfigInit(&w->clip->config);
    if (w->ok) {
        options.anim_params.loop_count = 0;  // for ever
        w->clip->config.lossless = 1;
        w->clip->config.exact = 1;
        w->clip->config.quality = 75;
        w->clip->config.method = 4;
        w->clip->encoder = WebPAnimEncoderNew(FRAME_WIDTH, FRAME_HEIGHT, &options);
        w->clip->picture.use_argb = 1;
        w->clip->picture.width = FRAME_WIDTH;
        w->clip->picture.height = FRAME_HEIGHT;
        w->ok = w->clip->encoder && WebPValidateConfig(&w->clip->config) &&
                WebPPictureAlloc(&w->clip->picture);
    }
    return w->ok;
}

int AddWebpFrame(WebpClipWriter *w, const uint32_t *pixels)
{
    if (!w->ok)
        return 0;
    for (int y = 0; y < FRAME_HEIGHT; y++) {
        uint32_t *row = w->clip->picture.argb + (size_t)y * w->clip->picture.argb_stride;
        const uint32_t *from = pixels + (size_t)y * FRAME_WIDTH;
        for (int x = 0; x < FRAME_WIDTH; x++)
            row[x] = 0xFF000000u | (from[x] & 0xFFFFFFu);
    }
    w->ok = WebPAnimEncoderAdd(w->clip->encoder, &w->clip->picture, w->frames * w->milliseconds,
                               &w->clip->config);
    w->frames++;
    return w->ok;
}

int CloseWebpClip(WebpClipWriter *w, int ok)
{
    if (!w->clip)
        return 0;
    WebPData data;
    WebPDataInit(&data);
    if (ok && w->ok)
        w->ok = WebPAnimEncoderAdd(w->clip->encoder, NULL, w->frames * w->milliseconds, NULL) &&
                WebPAnimEncoderAssemble(w->clip->encoder, &data) &&
                std::fwrite(data.bytes, 1, data.size, w->out.file) == data.size;
    WebPDataClear(&data);
    WebPAnimEncoderDelete(w->clip->encoder);
    w->clip->encoder = NULL;
    WebPPictureFree(&w->clip->picture);
    std::free(w->clip);
    w->clip = NULL;
    if (!w->out.file)
        return 0;
    return FinishOutputFile(&w->out, ok && w->ok);
}
