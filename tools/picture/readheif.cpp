// HEIF pictures through libheif: HEIC (HEVC, through libde265) and AVIF (AV1,
// through dav1d or libaom), still ones, of 8 to 12 bits. The primary image
// only, a grid of tiles whole, turned and mirrored as its 'irot' and 'imir'
// say, deeper samples taken down to 8 bits and any alpha laid over black,
// all as libheif does it. Sizes are checked from the boxes (heifitems.h) and
// from libheif's handle before anything is decoded. A grid's tiles are
// decoded on several workers at once (heiftiles.h).
#include <libheif/heif.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "heifitems.h"
#include "heifload.h"
#include "heiftiles.h"
#include "imagereaders.h"

// Reads the whole of file (at most HEIF_MAX_FILE_BYTES) into a buffer of
// its own; NULL, refused, when it cannot.
static uint8_t *ReadWholeFile(FILE *file, size_t *length, char *why)
{
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        Refuse(why, "it cannot be read to its end (%s)", std::strerror(errno ? errno : EIO));
        return NULL;
    }
    if (size > HEIF_MAX_FILE_BYTES) {
        Refuse(why, "its HEIF file takes %ld bytes, more than %ld MB", size,
               HEIF_MAX_FILE_BYTES >> 20);
        return NULL;
    }
    uint8_t *data = (uint8_t *)std::malloc(size > 0 ? (size_t)size : 1);
    if (!data) {
        Refuse(why, "there is not enough memory for its %ld bytes", size);
        return NULL;
    }
    errno = 0;
    *length = std::fread(data, 1, (size_t)size, file);
    if (std::ferror(file) || *length != (size_t)size) {
        Refuse(why, "%s", std::strerror(errno ? errno : EIO));
        std::free(data);
        return NULL;
    }
    return data;
}

// libheif's refusal in one line: what it means for a user, then libheif's
// own words up to their first line's end.
static int RefuseLibheif(const heif_error *error, char *why)
{
    char says[96];
    std::snprintf(says, sizeof says, "%s", error->message ? error->message : "");
    says[std::strcspn(says, "\r\n")] = '\0';
    if (error->subcode == heif_suberror_End_of_data)
        return Refuse(why, "its HEIF data ends early (libheif: %s)", says);
    if (error->subcode == heif_suberror_No_meta_box)
        return Refuse(why, "it holds no still picture; export the photo as JPEG (libheif: %s)",
                      says);
    if (error->subcode == heif_suberror_Security_limit_exceeded)
        return Refuse(why, "it goes beyond the size limits (libheif: %s)", says);
    if (error->code == heif_error_Unsupported_feature ||
        error->code == heif_error_Unsupported_filetype ||
        error->code == heif_error_Decoder_plugin_error)
        return Refuse(why, "it is a kind of HEIF that libheif cannot decode (%s)", says);
    return Refuse(why, "its HEIF data is damaged (libheif: %s)", says);
}

// The decoded picture, RGBA of 8 bits, into image as grey, after checking
// that it has the size its handle declared.
static int TakeGrey(const heif_image *decoded, int width, int height, long maxPixels,
                    GreyImage *image, char *why)
{
    int decodedWidth = heif_image_get_width(decoded, heif_channel_interleaved);
    int decodedHeight = heif_image_get_height(decoded, heif_channel_interleaved);
    if (decodedWidth != width || decodedHeight != height)
        return Refuse(why, "its headers say %d x %d pixels, but its picture decodes to %d x %d",
                      width, height, decodedWidth, decodedHeight);
    int stride = 0;
    const uint8_t *rgba = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    if (!rgba || heif_image_get_bits_per_pixel_range(decoded, heif_channel_interleaved) != 8 ||
        stride < 4 * width)
        return Refuse(why, "libheif did not decode it to 8-bit RGBA");
    if (!AllocateGreyImage(width, height, maxPixels, image, why))
        return 0;
    for (int y = 0; y < height; y++)
        RgbaToGrey(rgba + (size_t)y * (size_t)stride, width,
                   image->grey + (size_t)y * (size_t)width);
    return 1;
}

// The primary image's size from its handle (from 'ispe', or a grid's
// output size, turned by 'irot'), checked, and then the image decoded: a
// grid without alpha tile by tile on the workers, else (and where they
// cannot make it) whole by libheif, which then decides.
static int DecodePrimary(heif_context *context, const uint8_t *data, size_t length,
                         const HeifGridLayout *grid, long maxPixels, GreyImage *image, char *why)
{
    heif_image_handle *handle = NULL;
    heif_error error = heif_context_get_primary_image_handle(context, &handle);
    if (error.code != heif_error_Ok)
        return RefuseLibheif(&error, why);
    int width = heif_image_handle_get_width(handle), height = heif_image_handle_get_height(handle);
    int decoded = 0;
    heif_decoding_options *options = heif_decoding_options_alloc();
    if (!options) {
        Refuse(why, "there is not enough memory for libheif");
    } else if (!CheckImageSize(width, height, maxPixels, why)) {
    } else if (grid && !heif_image_handle_has_alpha_channel(handle) &&
               DecodeHeifGrid(context, handle, data, length, grid, maxPixels, image)) {
        decoded = 1;
    } else {
        options->convert_hdr_to_8bit = 1;
        options->strict_decoding = 1;
        heif_image *picture = NULL;
        error = heif_decode_image(handle, &picture, heif_colorspace_RGB,
                                  heif_chroma_interleaved_RGBA, options);
        if (error.code != heif_error_Ok)
            RefuseLibheif(&error, why);
        else
            decoded = TakeGrey(picture, width, height, maxPixels, image, why);
        heif_image_release(picture);
    }
    heif_decoding_options_free(options);
    heif_image_handle_release(handle);
    return decoded;
}

static int DecodeHeif(const uint8_t *data, size_t length, const HeifGridLayout *grid,
                      long maxPixels, GreyImage *image, char *why)
{
    heif_error error;
    heif_context *context = OpenHeifContext(data, length, &error);
    if (!context)
        return Refuse(why, "there is not enough memory for libheif");
    int decoded = error.code == heif_error_Ok
                      ? DecodePrimary(context, data, length, grid, maxPixels, image, why)
                      : RefuseLibheif(&error, why);
    heif_context_free(context);
    return decoded;
}

int ReadHeifImage(FILE *file, long maxPixels, GreyImage *image, char *why)
{
    size_t length = 0;
    uint8_t *data = ReadWholeFile(file, &length, why);
    if (!data)
        return 0;
    const char *kind = NULL;
    int decoded = 0;
    if (IsHeifSequence(data, length, &kind))
        Refuse(why, "it is %s; only still pictures are read: export a frame as JPEG", kind);
    else if (CheckHeifItems(data, length, maxPixels, why) && LoadHeifLibrary(why)) {
        HeifGridLayout grid;
        int isGrid = ReadHeifGridLayout(data, length, &grid);
        decoded = DecodeHeif(data, length, isGrid ? &grid : NULL, maxPixels, image, why);
    }
    std::free(data);
    return decoded;
}
