// WebP pictures through libwebp: still ones, lossy or lossless, with or
// without alpha, decoded to RGBA and laid over black. The size comes from
// the headers (WebPGetFeatures) before anything the size decides is
// allocated; an animation, or a kind libwebp cannot decode, is refused.
#include <webp/decode.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "imagereaders.h"

// "RIFF", the size of what follows, "WEBP".
static const size_t RIFF_HEADER_BYTES = 12;
// What may come before the picture's own header (the extended header, a
// colour profile, ...) is read in steps up to this much.
static const size_t WEBP_HEAD_STEP = 64 * 1024;
static const size_t WEBP_MAX_HEAD = 4 * 1024 * 1024;
// A lossless picture takes no more than this many bytes a pixel even where
// nothing in it repeats; a file larger than that and its headers is not a
// picture within the limits.
static const long WEBP_MAX_BYTES_PER_PIXEL = 8;

static uint32_t LittleLong(const uint8_t *p)
{
    return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// A refusal for libwebp's status, worded here once: data that ends early,
// a kind it cannot decode, too little memory, or damage (in its headers, or
// past them).
static int RefuseStatus(VP8StatusCode status, bool inHeaders, char *why)
{
    if (status == VP8_STATUS_NOT_ENOUGH_DATA)
        return Refuse(why, "its WebP data ends early");
    if (status == VP8_STATUS_UNSUPPORTED_FEATURE)
        return Refuse(why, "it is a kind of WebP that libwebp cannot decode");
    if (status == VP8_STATUS_OUT_OF_MEMORY)
        return Refuse(why, "there is not enough memory to decode it");
    if (inHeaders)
        return Refuse(why, "its WebP headers are damaged");
    return Refuse(why, "its WebP data is damaged (libwebp's status %d)", (int)status);
}

// Reads up to count more bytes of file onto data (which holds *length and
// room for count more); 0, refused, on a read error.
static int ReadMore(FILE *file, uint8_t *data, size_t *length, size_t count, char *why)
{
    errno = 0;
    *length += std::fread(data + *length, 1, count, file);
    if (std::ferror(file))
        return Refuse(why, "%s", std::strerror(errno ? errno : EIO));
    return 1;
}

// Reads the file's start, as far as its header that gives the picture's
// size, into a buffer that also holds the whole file (fileBytes, from the
// RIFF header, which may say more than memory holds) once the size is
// found to be within the limits.
static uint8_t *ReadHead(FILE *file, uint64_t fileBytes, size_t *length,
                         WebPBitstreamFeatures *features, char *why)
{
    size_t room = fileBytes < WEBP_HEAD_STEP ? (size_t)fileBytes : WEBP_HEAD_STEP;
    uint8_t *data = (uint8_t *)std::malloc(room);
    if (!data) {
        Refuse(why, "there is not enough memory for its headers");
        return NULL;
    }
    *length = 0;
    for (;;) {
        if (!ReadMore(file, data, length, room - *length, why)) {
            std::free(data);
            return NULL;
        }
        VP8StatusCode status = WebPGetFeatures(data, *length, features);
        if (status == VP8_STATUS_OK)
            return data;
        if (status != VP8_STATUS_NOT_ENOUGH_DATA || *length < room || room == fileBytes) {
            RefuseStatus(status, true, why);
            std::free(data);
            return NULL;
        }
        if (room >= WEBP_MAX_HEAD) {
            Refuse(why, "its WebP headers take more than %d MB", (int)(WEBP_MAX_HEAD >> 20));
            std::free(data);
            return NULL;
        }
        size_t more = room * 2 < fileBytes ? room * 2 : (size_t)fileBytes;
        uint8_t *grown = (uint8_t *)std::realloc(data, more);
        if (!grown) {
            Refuse(why, "there is not enough memory for its headers");
            std::free(data);
            return NULL;
        }
        data = grown;
        room = more;
    }
}

// Decodes the whole file (length bytes in data) into image as grey: to RGBA
// first, turned grey in place, so that the grey values take no memory of
// their own.
static int DecodeWebp(const uint8_t *data, size_t length, GreyImage *image, char *why)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return Refuse(why, "libwebp is not the version it was built with");
    VP8StatusCode status = WebPGetFeatures(data, length, &config.input);
    if (status != VP8_STATUS_OK)
        return RefuseStatus(status, true, why);
    long width = config.input.width, height = config.input.height;
    size_t rgbaBytes = (size_t)(width * height) * 4;
    uint8_t *rgba = (uint8_t *)std::malloc(rgbaBytes);
    if (!rgba)
        return Refuse(why, "there is not enough memory for %ld x %ld pixels", width, height);
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = rgba;
    config.output.u.RGBA.stride = (int)width * 4;
    config.output.u.RGBA.size = rgbaBytes;
    status = WebPDecode(data, length, &config);
    if (status != VP8_STATUS_OK) {
        std::free(rgba);
        return RefuseStatus(status, false, why);
    }
    // Each grey value lands at or before the pixel it is made from.
    RgbaToGrey(rgba, width * height, rgba);
    uint8_t *grey = (uint8_t *)std::realloc(rgba, (size_t)width * (size_t)height);
    image->grey = grey ? grey : rgba;
    image->width = (int)width;
    image->height = (int)height;
    return 1;
}

int ReadWebpImage(FILE *file, long maxPixels, GreyImage *image, char *why)
{
    uint8_t riff[RIFF_HEADER_BYTES];
    if (std::fread(riff, 1, sizeof riff, file) != sizeof riff || std::fseek(file, 0, SEEK_SET) != 0)
        return Refuse(why, "its WebP data ends early");
    // The RIFF size counts from "WEBP" on, padded to an even length: up to
    // 4 GB and a little more, past what a 32-bit size_t (the page's) holds.
    uint64_t fileBytes = 8 + (uint64_t)LittleLong(riff + 4) + (LittleLong(riff + 4) & 1);
    size_t length = 0;
    WebPBitstreamFeatures features;
    uint8_t *data = ReadHead(file, fileBytes, &length, &features, why);
    if (!data)
        return 0;
    if (features.has_animation) {
        std::free(data);
        return Refuse(why, "it is an animated WebP; only still pictures are read");
    }
    if (!CheckImageSize(features.width, features.height, maxPixels, why)) {
        std::free(data);
        return 0;
    }
    uint64_t most = (uint64_t)length + (uint64_t)WEBP_MAX_BYTES_PER_PIXEL *
                                           (uint64_t)features.width * (uint64_t)features.height;
    if (fileBytes > most) {
        std::free(data);
        return Refuse(why,
                      "its WebP data says it takes %llu bytes, more than a %d x %d picture can",
                      (unsigned long long)fileBytes, features.width, features.height);
    }
    uint8_t *whole =
        fileBytes <= SIZE_MAX ? (uint8_t *)std::realloc(data, (size_t)fileBytes) : NULL;
    if (!whole) {
        std::free(data);
        return Refuse(why, "there is not enough memory for its %llu bytes",
                      (unsigned long long)fileBytes);
    }
    int decoded = ReadMore(file, whole, &length, (size_t)fileBytes - length, why) &&
                  DecodeWebp(whole, length, image, why);
    std::free(whole);
    return decoded;
}
