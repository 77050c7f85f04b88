// qev_makepicture OUT.pcx: writes the demo's default height map.
#include <cstdio>
#include <cstdlib>

#include "defaultpicture.h"
#include "pcxwrite.h"

// Exits with 2 on a wrong argument count, before drawing anything, and with 1 when the file cannot
// be written.
int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qev_makepicture OUT.pcx\n");
        return 2;
    }
    // Static keeps the map, one byte a pixel, off the stack.
    static uint8_t heights[PICTURE_WIDTH * PICTURE_HEIGHT];
    DrawDefaultHeightMap(heights);
    if (!WritePcxFile(argv[1], heights, PICTURE_WIDTH, PICTURE_HEIGHT)) {
        std::fprintf(stderr, "qev_makepicture: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
