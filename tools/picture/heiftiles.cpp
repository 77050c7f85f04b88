// A grid's tiles decoded on several workers, each through a libheif context
// of its own, and put together, turned and mirrored as libheif 1.15 does it
// for the whole (see heiftiles.h).
#include "heiftiles.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

struct HeifTileJob {
    const uint8_t *data;
    size_t length;
    const HeifGridLayout *grid;
    const int *place;  // each cell's x, y, width and height, 4 a cell
    GreyImage *image;  // the grid before it is turned
    std::atomic<long> next;
    std::atomic<bool> failed;
};

heif_context *OpenHeifContext(const uint8_t *data, size_t length, heif_error *error)
{
    heif_context *context = heif_context_alloc();
    if (!context)
        return NULL;
    // libheif's own bound on a side, that of every other reader: it checks
    // it on each picture's declared and coded sizes, and refuses a grid of
    // the bound itself.
    heif_context_set_maximum_image_size_limit(context, IMAGE_MAX_SIDE + 1);
    // No threads of its own for a grid's tiles: with libheif 1.15 and
    // libde265 1.0.11 a whole tile now and then comes out wrong in them.
    heif_context_set_max_decoding_threads(context, 0);
    *error = heif_context_read_from_memory_without_copy(context, data, length, NULL);
    return context;
}

// Each cell's place in the grid as libheif finds it: a row's tiles side by
// side at their handles' widths, the next row below by the height of the
// row's last tile. 0 when a tile has no handle, another depth than the
// grid's (libheif refuses a tile of another depth) or another size than the
// first, or when the tiles leave part of the picture uncovered (libheif
// leaves it as memory held).
static int PlaceTiles(heif_context *context, const HeifGridLayout *grid, int bits, int *place)
{
    long cells = (long)grid->rows * grid->columns;
    for (long cell = 0; cell < cells; cell++) {
        heif_image_handle *tile = NULL;
        if (heif_context_get_image_handle(context, HeifTileItem(grid, cell), &tile).code !=
            heif_error_Ok)
            return 0;
        int *at = place + 4 * cell;
        at[2] = heif_image_handle_get_width(tile);
        at[3] = heif_image_handle_get_height(tile);
        bool sameDepth = heif_image_handle_get_luma_bits_per_pixel(tile) == bits &&
                         heif_image_handle_get_chroma_bits_per_pixel(tile) == bits;
        heif_image_handle_release(tile);
        if (!sameDepth || at[2] <= 0 || at[3] <= 0 || at[2] != place[2] || at[3] != place[3])
            return 0;
        long x0 = cell % grid->columns * (long)at[2], y0 = cell / grid->columns * (long)at[3];
        at[0] = (int)std::min(x0, (long)IMAGE_MAX_SIDE + 1);
        at[1] = (int)std::min(y0, (long)IMAGE_MAX_SIDE + 1);
    }
    return (long)grid->columns * place[2] >= (long)grid->width &&
           (long)grid->rows * place[3] >= (long)grid->height;
}

// The depth the grid's picture is made in, as libheif settles it: its
// 'pixi', else its first tile's; 0 when libheif refuses it.
static int GridDepth(heif_context *context, const heif_image_handle *handle,
                     const HeifGridLayout *grid)
{
    int bits = grid->pixiBits;
    if (bits == 0) {
        heif_image_handle *first = NULL;
        if (heif_context_get_image_handle(context, HeifTileItem(grid, 0), &first).code !=
            heif_error_Ok)
            return 0;
        bits = heif_image_handle_get_luma_bits_per_pixel(first);
        heif_image_handle_release(first);
    }
    int signalled = heif_image_handle_get_luma_bits_per_pixel(handle);
    return (signalled > 0 && bits != signalled) || bits < 8 || bits > 16 ? 0 : bits;
}

// Cell's tile decoded as libheif decodes a grid's tile (without the grid's
// options), to 8-bit RGBA as the whole would be, and its grey put in its
// cell, the overhang left out. libheif pastes each tile whole as decoded,
// which may be larger than its cell, one after the other row by row: with
// tiles of one size each pixel is then the last paste's, its own cell's.
static int DecodeTile(heif_context *context, const heif_decoding_options *options, HeifTileJob *job,
                      long cell)
{
    const int *at = job->place + 4 * cell;
    GreyImage *image = job->image;
    if (at[0] >= image->width || at[1] >= image->height)
        return 1;  // libheif decodes no tile wholly outside the picture
    heif_image_handle *handle = NULL;
    if (heif_context_get_image_handle(context, HeifTileItem(job->grid, cell), &handle).code !=
        heif_error_Ok)
        return 0;
    heif_image *tile = NULL;
    heif_error error = heif_decode_image(handle, &tile, heif_colorspace_RGB,
                                         heif_chroma_interleaved_RGBA, options);
    int stride = 0;
    const uint8_t *rgba =
        error.code == heif_error_Ok
            ? heif_image_get_plane_readonly(tile, heif_channel_interleaved, &stride)
            : NULL;
    int done = rgba && heif_image_get_width(tile, heif_channel_interleaved) >= at[2] &&
               heif_image_get_height(tile, heif_channel_interleaved) >= at[3] &&
               heif_image_get_bits_per_pixel_range(tile, heif_channel_interleaved) == 8 &&
               stride >= 4 * at[2];
    if (done) {
        int width = std::min(at[2], image->width - at[0]);
        int height = std::min(at[3], image->height - at[1]);
        for (int y = 0; y < height; y++)
            RgbaToGrey(rgba + (size_t)y * (size_t)stride, width,
                       image->grey + (size_t)(at[1] + y) * (size_t)image->width + (size_t)at[0]);
    }
    heif_image_release(tile);
    heif_image_handle_release(handle);
    return done;
}

void DecodeHeifTileShare(HeifTileJob *job)
{
    heif_error error;
    heif_context *context = OpenHeifContext(job->data, job->length, &error);
    heif_decoding_options *options =
        context && error.code == heif_error_Ok ? heif_decoding_options_alloc() : NULL;
    long cells = (long)job->grid->rows * job->grid->columns;
    if (!options) {
        job->failed = true;
    } else {
        // strict_decoding stays off: libheif decodes a grid's tiles without
        // the caller's options.
        options->convert_hdr_to_8bit = 1;
        for (long cell = job->next++; cell < cells && !job->failed; cell = job->next++)
            if (!DecodeTile(context, options, job, cell))
                job->failed = true;
    }
    heif_decoding_options_free(options);
    heif_context_free(context);
}

// image turned by degrees anticlockwise, as libheif's rotate_ccw turns a
// plane, into a new image; 0 when there is no memory for it.
static int TurnGrey(GreyImage *image, int degrees, long maxPixels)
{
    if (degrees == 0)
        return 1;
    int w = image->width, h = image->height;
    GreyImage turned;
    char why[WHY_SIZE];
    if (!AllocateGreyImage(degrees == 180 ? w : h, degrees == 180 ? h : w, maxPixels, &turned, why))
        return 0;
    const uint8_t *in = image->grey;
    uint8_t *out = turned.grey;
    size_t ow = (size_t)turned.width;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t v = in[(size_t)y * (size_t)w + (size_t)x];
            if (degrees == 90)
                out[(size_t)(w - 1 - x) * ow + (size_t)y] = v;
            else if (degrees == 180)
                out[(size_t)(h - 1 - y) * ow + (size_t)(w - 1 - x)] = v;
            else
                out[(size_t)x * ow + (size_t)(h - 1 - y)] = v;
        }
    FreeGreyImage(image);
    *image = turned;
    return 1;
}

// image mirrored as libheif's mirror_inplace does: 'imir' axis 1 left to
// right, axis 0 top to bottom.
static void MirrorGrey(GreyImage *image, int axis)
{
    size_t w = (size_t)image->width, h = (size_t)image->height;
    uint8_t *grey = image->grey;
    for (size_t y = 0; y < (axis ? h : h / 2); y++)
        for (size_t x = 0; x < (axis ? w / 2 : w); x++)
            std::swap(grey[y * w + x], axis ? grey[y * w + w - 1 - x] : grey[(h - 1 - y) * w + x]);
}

// The grid's turns and mirrors in their order; 0 when one cannot be made as
// libheif makes it (it mirrors 8-bit planes only).
static int TransformGrey(const HeifGridLayout *grid, int bits, long maxPixels, GreyImage *image)
{
    for (int t = 0; t < grid->transforms; t++) {
        const HeifTransform *transform = &grid->transform[t];
        if (transform->mirror && bits != 8)
            return 0;
        if (transform->mirror)
            MirrorGrey(image, transform->value);
        else if (!TurnGrey(image, transform->value, maxPixels))
            return 0;
    }
    return 1;
}

int DecodeHeifGrid(heif_context *context, const heif_image_handle *handle, const uint8_t *data,
                   size_t length, const HeifGridLayout *grid, long maxPixels, GreyImage *image)
{
    long cells = (long)grid->rows * grid->columns;
    int bits = GridDepth(context, handle, grid);
    if (!bits || grid->width == 0 || grid->height == 0 || grid->width > IMAGE_MAX_SIDE ||
        grid->height > IMAGE_MAX_SIDE)
        return 0;
    int *place = (int *)std::malloc((size_t)cells * 4 * sizeof(int));
    char why[WHY_SIZE];
    int done = place && PlaceTiles(context, grid, bits, place) &&
               AllocateGreyImage(grid->width, grid->height, maxPixels, image, why);
    if (done) {
        HeifTileJob job;
        job.data = data;
        job.length = length;
        job.grid = grid;
        job.place = place;
        job.image = image;
        job.next = 0;
        job.failed = false;
        RunHeifTileWorkers(&job, CountHeifTileWorkers(cells));
        done = !job.failed && TransformGrey(grid, bits, maxPixels, image) &&
               image->width == heif_image_handle_get_width(handle) &&
               image->height == heif_image_handle_get_height(handle);
    }
    std::free(place);
    if (!done)
        FreeGreyImage(image);
    return done;
}
