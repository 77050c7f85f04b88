// The WebP clips of a build without libwebp: none is made, and the tool
// says so before any work (see preview.h).
#include <cerrno>

#include "preview.h"

int OpenWebpClip(WebpClipWriter *w, const char *path, int milliseconds)
{
    (void)path;
    w->clip = NULL;
    w->out.file = NULL;
    w->milliseconds = milliseconds;
    w->frames = 0;
    w->ok = 0;
    errno = ENOSYS;
    return 0;
}

int AddWebpFrame(WebpClipWriter *w, const uint32_t *pixels)
{
    (void)w;
    (void)pixels;
    return 0;
}

int CloseWebpClip(WebpClipWriter *w, int ok)
{
    (void)w;
    (void)ok;
    return 0;
}
