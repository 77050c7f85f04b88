// Draws the desktop icon: frame ICON_FRAME of a picture as the demo shows
// it, the square around the light cut out, scaled down and cut round, with
// a clear background. As a PNG, or, for the launcher to set on its windows,
// as the cardinals of X's _NET_WM_ICON (each size's width, height, then its
// pixels as 0xAARRGGBB) written as a C list.
// usage: qev_makeicon IN.pcx OUT.png SIZE
//        qev_makeicon --net-wm-icon IN.pcx OUT.inc SIZE...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <stb_image_resize.h>
#include <stb_image_write.h>

#include "heightmap/pcx.h"
#include "render/demoframes.h"

static const int ICON_FRAME = 61;  // the light on the embossed "Q"
static const int ICON_CROP = 300;  // the square's side in the frame

// How much of pixel (x, y) of a size x size icon the round icon covers, as
// its alpha: the disc fills the square, and outside it the icon is clear,
// so that it reads as a lit disc on any panel. Counted on a 4 x 4 grid in
// each pixel, for a smooth edge.
static uint8_t DiscCoverage(int x, int y, int size)
{
    const int GRID = 4;
    double r = size / 2.0;
    int inside = 0;
    for (int i = 0; i < GRID; i++) {
        for (int j = 0; j < GRID; j++) {
            double dx = x + (i + 0.5) / GRID - r, dy = y + (j + 0.5) / GRID - r;
            inside += dx * dx + dy * dy <= r * r;
        }
    }
    return (uint8_t)(inside * 255 / (GRID * GRID));
}

static int Clamp(int v, int low, int high)
{
    return v < low ? low : v > high ? high : v;
}

// The icon of size x size pixels, RGBA, drawn from the heights. False when
// it cannot be scaled, said.
static bool DrawIcon(const uint32_t *heightMap, int size, std::vector<uint8_t> *rgba)
{
    static uint32_t pixels[FRAME_WIDTH * FRAME_HEIGHT];
    static DemoFrames demo;
    StartDemoFrames(&demo, heightMap, false);
    while (demo.frame < ICON_FRAME)
        SkipDemoFrame(&demo);
    int x0 = Clamp(demo.lightX - ICON_CROP / 2, 0, FRAME_WIDTH - ICON_CROP);
    int y0 = Clamp(demo.lightY - ICON_CROP / 2, 0, FRAME_HEIGHT - ICON_CROP);
    NextDemoFrame(&demo, pixels);
    std::vector<uint8_t> crop((size_t)ICON_CROP * ICON_CROP * 3), icon((size_t)size * size * 3);
    for (int y = 0; y < ICON_CROP; y++) {
        for (int x = 0; x < ICON_CROP; x++) {
            uint32_t w = pixels[(size_t)(y0 + y) * FRAME_WIDTH + x0 + x];
            uint8_t *p = &crop[((size_t)y * ICON_CROP + x) * 3];
            p[0] = (uint8_t)(w >> 16);
            p[1] = (uint8_t)(w >> 8);
            p[2] = (uint8_t)w;
        }
    }
    if (!stbir_resize_uint8(crop.data(), ICON_CROP, ICON_CROP, 0, icon.data(), size, size, 0, 3)) {
        std::fprintf(stderr, "qev_makeicon: cannot scale the icon to %d pixels\n", size);
        return false;
    }
    rgba->assign((size_t)size * size * 4, 0);
    for (int y = 0; y < size; y++) {
        for (int x = 0; x < size; x++) {
            uint8_t *p = &(*rgba)[((size_t)y * size + x) * 4];
            std::memcpy(p, &icon[((size_t)y * size + x) * 3], 3);
            p[3] = DiscCoverage(x, y, size);
        }
    }
    return true;
}

// A size as the usage takes it, or 0.
static int ReadSize(const char *text)
{
    int size = std::atoi(text);
    return size >= 16 && size <= ICON_CROP ? size : 0;
}

// Writes the icons of the sizes named as _NET_WM_ICON's cardinals, a C list.
static int WriteCardinals(const uint32_t *heightMap, char **sizes, int count, const char *out)
{
    FILE *file = std::fopen(out, "w");
    if (!file) {
        std::fprintf(stderr, "qev_makeicon: cannot write %s\n", out);
        return 1;
    }
    std::fprintf(file, "// The window icon, drawn by qev_makeicon: _NET_WM_ICON's cardinals.\n");
    bool written = true;
    for (int i = 0; i < count && written; i++) {
        int size = ReadSize(sizes[i]);
        std::vector<uint8_t> rgba;
        written = size && DrawIcon(heightMap, size, &rgba);
        if (written)
            std::fprintf(file, "%d, %d,\n", size, size);
        for (size_t p = 0; written && p < rgba.size(); p += 4)
            std::fprintf(file, "0x%02x%02x%02x%02xul,%s", rgba[p + 3], rgba[p], rgba[p + 1],
                         rgba[p + 2], (p / 4 + 1) % 8 ? " " : "\n");
    }
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "qev_makeicon: cannot write %s\n", out);
        std::remove(out);
        return 1;
    }
    return 0;
}

int main(int argc, char *argv[])
{
    bool cardinals = argc >= 5 && std::strcmp(argv[1], "--net-wm-icon") == 0;
    int size = argc == 4 ? ReadSize(argv[3]) : 0;
    if (!cardinals && !size) {
        std::fprintf(stderr,
                     "usage: qev_makeicon IN.pcx OUT.png SIZE, or qev_makeicon --net-wm-icon "
                     "IN.pcx OUT.inc SIZE... (16 to %d)\n",
                     ICON_CROP);
        return 2;
    }
    const char *in = argv[cardinals ? 2 : 1];
    static uint32_t heightMap[FRAME_WIDTH * FRAME_HEIGHT];
    if (!ReadPcxFile(in, FRAME_WIDTH * FRAME_HEIGHT, heightMap)) {
        std::fprintf(stderr, "qev_makeicon: cannot read %s\n", in);
        return 1;
    }
    if (cardinals)
        return WriteCardinals(heightMap, argv + 4, argc - 4, argv[3]);
    std::vector<uint8_t> rgba;
    if (!DrawIcon(heightMap, size, &rgba))
        return 1;
    if (!stbi_write_png(argv[2], size, size, 4, rgba.data(), size * 4)) {
        std::fprintf(stderr, "qev_makeicon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
