// A grid's tiles decoded at once on several workers, each with a libheif
// context of its own over the same bytes, and put together as libheif puts
// them together; the workers are threads (heiftiles_threads.cpp, on Windows
// heiftiles_windows.cpp) or, on the page, the caller alone
// (heiftiles_single.cpp).
#ifndef QEV_HEIFTILES_H
#define QEV_HEIFTILES_H

#include <libheif/heif.h>

#include <cstddef>
#include <cstdint>

#include "greyimage.h"
#include "heifitems.h"

// At most this many workers decode a grid's tiles.
const int HEIF_MAX_TILE_WORKERS = 8;

// A libheif context over data (which must outlive it), with the reader's
// limits, and *error, whether it read the file (its message the context's);
// NULL when there is no memory for one.
heif_context *OpenHeifContext(const uint8_t *data, size_t length, heif_error *error);

// The primary image (handle, in context over data), a grid laid out as grid
// says, decoded tile by tile on the workers into image as grey, turned and
// mirrored, with the size its handle declares. Returns 1 when done; 0, with
// image left empty, when the grid is not one that the tiles alone make
// exactly as libheif's decoding of the whole would, or a tile does not
// decode: the whole is then for libheif to decode or refuse.
int DecodeHeifGrid(heif_context *context, const heif_image_handle *handle, const uint8_t *data,
                   size_t length, const HeifGridLayout *grid, long maxPixels, GreyImage *image);

// What one worker does: decodes tiles that no other worker has taken until
// none is left. job is DecodeHeifGrid's.
struct HeifTileJob;
void DecodeHeifTileShare(HeifTileJob *job);

// How many workers decode a grid of tiles: the processors, at most
// HEIF_MAX_TILE_WORKERS.
int CountHeifTileWorkers(long tiles);

// Runs DecodeHeifTileShare(job) on workers at once, the caller one of them,
// and returns when all have ended. A worker that cannot be started leaves
// its share to the others.
void RunHeifTileWorkers(HeifTileJob *job, int workers);

#endif
