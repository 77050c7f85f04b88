// What a HEIF file's boxes declare, read before libheif decodes anything:
// whether it is an image sequence, how many pictures of what declared sizes
// each derived image (a grid of tiles, an overlay) is made of, and how a
// primary image that is a grid is laid out.
#ifndef QEV_HEIFITEMS_H
#define QEV_HEIFITEMS_H

#include <cstddef>
#include <cstdint>

// At most this many pictures in all make up the file's derived images: an
// iPhone's 12 MP photo is a grid of 48 tiles, the pixel limit in tiles of
// 256 x 256 about a thousand.
const long HEIF_MAX_TILES = 4096;

// Tiles overhang the picture they make at its right and bottom edges; their
// declared sizes may add up to this many times maxPixels (tenths), no more.
const long HEIF_TILE_OVERHANG_TENTHS = 12;

// 1 when the file's major brand is one of an image sequence's (HEVC or AV1
// frames in a track, an animation); its name for a user in *kind.
int IsHeifSequence(const uint8_t *data, size_t length, const char **kind);

// Checks every picture size the file declares (its 'ispe' properties) against
// the limits, and each derived image's pictures, their count and their
// declared sizes added up. Returns 0, with why set, when it refuses.
int CheckHeifItems(const uint8_t *data, size_t length, long maxPixels, char *why);

// A turn or mirror of a grid's 'irot' or 'imir', in the order its item's
// properties list them, which is the order libheif applies them in.
struct HeifTransform {
    bool mirror;
    int value;  // irot: degrees anticlockwise (0, 90, 180, 270); imir: its axis bit
};

// The primary image as a grid of tiles: its cells and output size from the
// grid's own data, its tiles' item IDs as its 'dimg' reference lists them
// (row by row), its turns and mirrors, and the depth its 'pixi' states.
struct HeifGridLayout {
    int rows, columns;
    uint32_t width, height;  // before any turn
    const uint8_t *tileIds;  // rows * columns big-endian IDs in the file's bytes
    int idBytes;             // 2 or 4
    int transforms;
    HeifTransform transform[2];
    int pixiBits;  // 0 when it has no 'pixi'
};

// 1 when the primary image is a grid of distinct tiles that libheif
// composes as decode_full_grid_image does, with nothing else done to the
// whole ('clap'); its layout then in *grid, and each tile's item made no
// longer hidden in data, so that libheif 1.15 gives a handle to it (it gives
// handles to top-level images only) and decodes it as its grid would. 0 for
// any other picture, or where anything is not as expected: libheif then
// decodes and judges the whole as before.
int ReadHeifGridLayout(uint8_t *data, size_t length, HeifGridLayout *grid);

// The item ID of the grid's tile i.
uint32_t HeifTileItem(const HeifGridLayout *grid, long i);

#endif
