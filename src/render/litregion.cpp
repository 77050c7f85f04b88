// The lit region: each pixel's lit centre and each tile's box of them,
// derived once from the height map, and the runs of tiles a light can reach.
#include "fastshade.h"

#include <cstddef>

static inline int Slope(uint32_t to, uint32_t from)
{
    return (int)(to >> 16) - (int)(from >> 16);
}

static void ClearTiles(int width, int height, FastShade *fast)
{
    int tiles = (height + TILE_HEIGHT - 1) / TILE_HEIGHT * TILE_COLUMNS;
    for (int t = 0; t < tiles; t++) {
        fast->tileLeft[t] = width + MAX_SLOPE;
        fast->tileRight[t] = -MAX_SLOPE;
        fast->tileTop[t] = height + MAX_SLOPE;
        fast->tileBottom[t] = -MAX_SLOPE;
    }
}

static inline void Widen(int *low, int *high, int v)
{
    *low = v < *low ? v : *low;
    *high = v > *high ? v : *high;
}

void PrepareSlopes(const uint32_t *heightMap, int width, int height, FastShade *fast)
{
    fast->slopeMap = NULL;
    fast->slopeRows = 0;
    fast->slopeColumns = 0;
    if (width > FRAME_WIDTH || height > FRAME_HEIGHT)
        return;
    ClearTiles(width, height, fast);
    for (int y = 1; y < height - 1; y++) {
        const uint32_t *row = heightMap + y * width;
        uint32_t *centres = fast->litCentres + y * width;
        uint8_t *ground = fast->groundMask + y * width;
        for (int x = 1; x < width - 1; x++) {
            int dx = Slope(row[x + 1], row[x - 1]);
            int dy = Slope(row[x + width], row[x - width]);
            bool peak = row[x] == HEIGHT_ENTRY_PEAK;
            centres[x] =
                ((uint32_t)(y + dy) << 16) | ((uint32_t)(x + (peak ? PEAK_SLOPE : dx)) & 0xFFFFu);
            ground[x] = row[x] == HEIGHT_ENTRY_GROUND ? 0xFF : 0;
            if (peak)
                continue;
            int t = y / TILE_HEIGHT * TILE_COLUMNS + x / TILE_WIDTH;
            Widen(&fast->tileLeft[t], &fast->tileRight[t], x + dx);
            Widen(&fast->tileTop[t], &fast->tileBottom[t], y + dy);
        }
    }
    fast->slopeMap = heightMap;
    fast->slopeRows = height;
    fast->slopeColumns = width;
}

static inline int Near(int low, int high, int light)
{
    return low <= light + 127 && high >= light - 127;
}

// One run per tile column whose box is within reach, neighbours merged.
static void RunsOfTiles(const FastShade *fast, int y, int width, int lightX, int lightY,
                        LitRuns *runs)
{
    int tileRow = y / TILE_HEIGHT * TILE_COLUMNS;
    const int *left = fast->tileLeft + tileRow;
    const int *right = fast->tileRight + tileRow;
    const int *upper = fast->tileTop + tileRow;
    const int *lower = fast->tileBottom + tileRow;
    int columns = (width + TILE_WIDTH - 1) / TILE_WIDTH;
    runs->count = 0;
    for (int c = 0; c < columns; c++) {
        if (!Near(left[c], right[c], lightX) || !Near(upper[c], lower[c], lightY))
            continue;
        int n = runs->count;
        if (n > 0 && runs->last[n - 1] == c * TILE_WIDTH - 1) {
            runs->last[n - 1] = c * TILE_WIDTH + TILE_WIDTH - 1;
            continue;
        }
        runs->first[n] = c * TILE_WIDTH;
        runs->last[n] = c * TILE_WIDTH + TILE_WIDTH - 1;
        runs->count = n + 1;
    }
}

// Without a map's tiles: the columns within 127 + MAX_SLOPE of the light,
// for rows within as much.
static void RunOfReach(int y, int lightX, int lightY, LitRuns *runs)
{
    const int reach = 127 + MAX_SLOPE;
    int top = y - y % TILE_HEIGHT;
    runs->count = 0;
    if (top > lightY + reach || top + TILE_HEIGHT - 1 < lightY - reach)
        return;
    runs->first[0] = lightX - reach;
    runs->last[0] = lightX + reach;
    runs->count = 1;
}

void FindLitRuns(const FastShade *fast, const uint32_t *heightMap, int y, int width, int height,
                 int lightX, int lightY, LitRuns *runs)
{
    if (HasSlopes(fast, heightMap, width, height))
        RunsOfTiles(fast, y, width, lightX, lightY, runs);
    else
        RunOfReach(y, lightX, lightY, runs);
    // Within the interior columns: a run of tiles there can only empty in a
    // frame narrower than 3 pixels, whose runs all do, and the run of reach
    // where the light is that far beside the frame.
    int n = runs->count;
    if (n > 0 && runs->first[0] < 1)
        runs->first[0] = 1;
    if (n > 0 && runs->last[n - 1] > width - 2)
        runs->last[n - 1] = width - 2;
    if (n > 0 && runs->first[0] > runs->last[n - 1])
        runs->count = 0;
}
