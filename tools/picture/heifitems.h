// What a HEIF file's boxes declare, read before libheif decodes anything:
// whether it is an image sequence, and how many pictures of what declared
// sizes each derived image (a grid of tiles, an overlay) is made of.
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

#endif
