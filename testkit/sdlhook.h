// What the preload library and the tests that drive it agree on.
#ifndef QEV_SDLHOOK_H
#define QEV_SDLHOOK_H

#include <cstddef>
#include <cstdint>

#include "render/render.h"

// The program's one allocation of this size is the height map.
const size_t HOOK_HEIGHT_MAP_BYTES = (size_t)FRAME_WIDTH * FRAME_HEIGHT * 4;
// What the display surface holds before the program draws, with SENTINEL=1.
const uint32_t HOOK_SENTINEL_WORD = 0x00123456u;
const int HOOK_FOREIGN_PITCH = FRAME_WIDTH * 4 + 64;

#endif
