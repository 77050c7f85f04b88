// What a height-map entry is: the colour word the reader stores for a pixel,
// and the two entries the shading pass treats specially.
#ifndef QEV_HEIGHTENTRY_H
#define QEV_HEIGHTENTRY_H

#include <cstdint>

// A height-map entry is a grey word: red = green = blue = the height, that
// is the height times GREY_WORD.
const uint32_t GREY_WORD = 0x010101u;
// Height-map entries the shading pass treats specially: height 0 takes the
// red ramp, and the whole grey word 255 is always drawn black.
const uint32_t HEIGHT_ENTRY_GROUND = 0x00000000u;
const uint32_t HEIGHT_ENTRY_PEAK = 0x00FFFFFFu;

#endif
