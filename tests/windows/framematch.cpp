// framematch CAPTURE.ppm X Y PICTURE FRAMES: whether the 800 x 600 area at
// (X, Y) of a binary PPM screen capture shows, inside its one-pixel border,
// one of frames 1..FRAMES of the Windows program on PICTURE, with the light
// on its Windows path. Prints "frame K" and exits 0 for the first that
// matches, else says how close the nearest came and exits 1. The program
// runs unpaced, so a capture is of some frame k, not of a chosen one.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "builttables.h"
#include "heightmap/pcx.h"

// The next number of a PNM header, past white space and # comments.
static bool HeaderNumber(FILE *f, int *value)
{
    int c = std::fgetc(f);
    while (c == '#' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        if (c == '#')
            while (c != '\n' && c != EOF)
                c = std::fgetc(f);
        c = std::fgetc(f);
    }
    *value = 0;
    int digits = 0;
    for (; c >= '0' && c <= '9' && digits < 6; digits++, c = std::fgetc(f))
        *value = *value * 10 + (c - '0');
    // One white-space byte ends the number (and, after maxval, the header).
    return digits > 0 && (c == ' ' || c == '\t' || c == '\n' || c == '\r');
}

// A binary PPM (P6, maxval 255) into colour words.
static bool ReadPpm(const char *path, int *width, int *height, std::vector<uint32_t> *words)
{
    FILE *f = std::fopen(path, "rb");
    if (!f)
        return false;
    int maxval = 0;
    char magic[2] = {0, 0};
    bool ok = std::fread(magic, 1, 2, f) == 2 && magic[0] == 'P' && magic[1] == '6' &&
              HeaderNumber(f, width) && HeaderNumber(f, height) && HeaderNumber(f, &maxval) &&
              maxval == 255 && *width > 0 && *height > 0 && *width <= 16384 && *height <= 16384;
    std::vector<unsigned char> rgb(ok ? (size_t)*width * *height * 3 : 0);
    ok = ok && std::fread(rgb.data(), 1, rgb.size(), f) == rgb.size();
    std::fclose(f);
    words->resize(rgb.size() / 3);
    for (size_t i = 0; i < words->size(); i++)
        (*words)[i] = RgbToInt(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    return ok;
}

// Interior pixels where the capture's area differs from frame.
static long Differing(const std::vector<uint32_t> &capture, int captureWidth, int x0, int y0,
                      const uint32_t *frame)
{
    long differing = 0;
    for (int y = 1; y < FRAME_HEIGHT - 1; y++)
        for (int x = 1; x < FRAME_WIDTH - 1; x++)
            differing += capture[(size_t)(y0 + y) * captureWidth + x0 + x] !=
                         frame[(size_t)y * FRAME_WIDTH + x];
    return differing;
}

int main(int argc, char *argv[])
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: framematch CAPTURE.ppm X Y PICTURE FRAMES\n");
        return 2;
    }
    int width = 0, height = 0;
    std::vector<uint32_t> capture;
    int x0 = std::atoi(argv[2]), y0 = std::atoi(argv[3]), frames = std::atoi(argv[5]);
    if (!ReadPpm(argv[1], &width, &height, &capture)) {
        std::fprintf(stderr, "framematch: cannot read %s as a binary PPM\n", argv[1]);
        return 2;
    }
    if (x0 < 0 || y0 < 0 || x0 + FRAME_WIDTH > width || y0 + FRAME_HEIGHT > height) {
        std::fprintf(stderr, "framematch: no 800 x 600 area at %d,%d of a %d x %d capture\n", x0,
                     y0, width, height);
        return 2;
    }
    static uint32_t heightMap[FRAME_WIDTH * FRAME_HEIGHT];
    static uint32_t pixels[FRAME_WIDTH * FRAME_HEIGHT];
    if (!ReadPcxFile(argv[4], FRAME_WIDTH * FRAME_HEIGHT, heightMap)) {
        std::fprintf(stderr, "framematch: cannot read %s\n", argv[4]);
        return 2;
    }
    const DemoTables &t = BuiltTables();
    LightPath path;
    InitLightPath(&path);
    int lightX = 0, lightY = 0;
    long nearest = -1;
    for (int k = 1; k <= frames; k++) {
        AdvanceLightWith(&path, FRAME_WIDTH, FRAME_HEIGHT, &lightX, &lightY, true);
        ShadeFrameScalar(heightMap, FRAME_WIDTH, FRAME_HEIGHT, lightX, lightY, t.lightMap,
                         t.blueRamp, t.redRamp, pixels);
        long differing = Differing(capture, width, x0, y0, pixels);
        if (differing == 0) {
            std::printf("frame %d\n", k);
            return 0;
        }
        if (nearest < 0 || differing < nearest)
            nearest = differing;
    }
    std::printf("no frame of 1..%d: the nearest differs in %ld pixels\n", frames, nearest);
    return 1;
}
