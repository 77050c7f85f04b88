// Helpers the fast kernels share: one pixel shaded through the quadrant of
// lit colours, and the span of a row where any pixel can be lit at all.
#ifndef QEV_SHADELIT_H
#define QEV_SHADELIT_H

#include <cstring>

#include "fastshade.h"

// Colour word with red and blue exchanged: the red ramp from the blue one.
static inline uint32_t SwapRedBlue(uint32_t c)
{
    return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

static inline uint32_t ShadeLitPixel(const uint32_t *row, int x, int width, int nxBase, int nyBase,
                                     const uint32_t *lit)
{
    int nx = (int)(row[x + 1] >> 16) - (int)(row[x - 1] >> 16) + nxBase;
    int ny = (int)(row[x + width] >> 16) - (int)(row[x - width] >> 16) + nyBase;
    uint32_t v = row[x];
    if (nx <= -128 || nx >= 128 || ny <= -128 || ny >= 128 || v == HEIGHT_ENTRY_PEAK)
        return 0;
    uint32_t c = lit[(ny < 0 ? -ny : ny) * LIT_QUADRANT + (nx < 0 ? -nx : nx)];
    return v == HEIGHT_ENTRY_GROUND ? SwapRedBlue(c) : c;
}

// Whether fast holds the slopes of this very map.
static inline bool HasSlopes(const FastShade *fast, const uint32_t *heightMap, int width,
                             int height)
{
    return fast->slopeMap == heightMap && fast->slopeRows == height && fast->slopeColumns == width;
}

// Columns first..last of row y may be lit; every other interior pixel of the
// row is black. Returns 0 when no pixel of the row can be (and in a frame
// narrower than 3 pixels, which has none: there the clamped span is empty).
// The span keeps every offset within 127 + MAX_SLOPE of the light on each
// axis.
static inline int RowSpan(const FastShade *fast, const uint32_t *heightMap, int y, int width,
                          int height, int lightX, int lightY, int *first, int *last)
{
    bool bounded = HasSlopes(fast, heightMap, width, height);
    int slopeX = bounded ? fast->rowSlopeX[y] : MAX_SLOPE;
    int slopeY = bounded ? fast->rowSlopeY[y] : MAX_SLOPE;
    int reach = 127 + slopeX;
    int a = lightX - reach > 1 ? lightX - reach : 1;
    int b = lightX + reach < width - 2 ? lightX + reach : width - 2;
    int dy = y - lightY;
    if (dy < -127 - slopeY || dy > 127 + slopeY || a > b)
        return 0;
    *first = a;
    *last = b;
    return 1;
}

// RowSpan, with the row's black pixels outside the span cleared here (a
// frame narrower than 3 pixels has none to clear).
static inline int LitSpan(const FastShade *fast, const uint32_t *heightMap, int y, int width,
                          int height, int lightX, int lightY, uint32_t *out, int *first, int *last)
{
    if (width < 3)
        return 0;
    if (!RowSpan(fast, heightMap, y, width, height, lightX, lightY, first, last)) {
        std::memset(out + 1, 0, (size_t)(width - 2) * sizeof(uint32_t));
        return 0;
    }
    std::memset(out + 1, 0, (size_t)(*first - 1) * sizeof(uint32_t));
    std::memset(out + *last + 1, 0, (size_t)(width - 2 - *last) * sizeof(uint32_t));
    return 1;
}

#endif
