// Writes a HEIC as an iPhone writes its photos, for heif_bench.sh: a grid of
// 512 x 512 tiles of HEVC (4:2:0, quality 90) that makes a 4032 x 3024
// picture, of smooth colours with fine noise, like a photo's.
// usage: qev_makeheifgrid OUT.heic
#include <cstdio>

#include "heiffixtures.h"

static const int PHOTO_WIDTH = 4032, PHOTO_HEIGHT = 3024, TILE = 512;

static uint16_t PhotoSample(int x, int y, int c)
{
    unsigned noise = ((unsigned)x * 73856093u ^ (unsigned)y * 19349663u ^ (unsigned)c * 83492791u);
    int smooth = (x * (c + 1) / 24 + y * (3 - c) / 16 + (x * y / 4096) % 64) % 200;
    return (uint16_t)(smooth + 20 + (int)(noise % 23));
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qev_makeheifgrid OUT.heic\n");
        return 2;
    }
    int columns = (PHOTO_WIDTH + TILE - 1) / TILE, rows = (PHOTO_HEIGHT + TILE - 1) / TILE;
    HeifGrid grid = {rows, columns, PHOTO_WIDTH, PHOTO_HEIGHT, {}, {}};
    HeifSpec kind = {TILE, TILE, 8, false, false, false, 1};
    for (int t = 0; t < rows * columns; t++) {
        Samples samples((size_t)TILE * TILE * 3);
        int x0 = t % columns * TILE, y0 = t / columns * TILE;
        for (int y = 0; y < TILE; y++)
            for (int x = 0; x < TILE; x++)
                for (int c = 0; c < 3; c++)
                    samples[((size_t)y * TILE + x) * 3 + c] = PhotoSample(x0 + x, y0 + y, c);
        grid.tiles.push_back(HeifTileOf(HeifFile(kind, samples), TILE, TILE));
        if (grid.tiles.back().data.empty()) {
            std::fprintf(stderr, "qev_makeheifgrid: libheif could not encode a tile\n");
            return 1;
        }
        grid.cellTile.push_back(t);
    }
    Bytes file = HeifGridFile(grid);
    FILE *out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() ||
        std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
