// The demo's default height map: ground, smooth hills, embossed shapes and a
// few peaks, drawn to show each of the shading pass's rules.
#ifndef QEV_DEFAULTPICTURE_H
#define QEV_DEFAULTPICTURE_H

#include <cstdint>

#include "render/render.h"

// heights: FRAME_WIDTH * FRAME_HEIGHT bytes, row-major.
void DrawDefaultHeightMap(uint8_t *heights);

#endif
