// The height maps the benchmark shades besides the default picture, as the
// bytes of a picture: uniform noise, and a rough terrain whose parts cost
// the shading pass in different ways.
#ifndef QEV_BENCHMAPS_H
#define QEV_BENCHMAPS_H

#include <cstdint>
#include <random>

#include "render/render.h"

// Every height 0..255, the ground and the peak included, at random.
inline void DrawNoiseMap(uint8_t *bytes)
{
    std::mt19937 random(99);
    for (int i = 0; i < FRAME_WIDTH * FRAME_HEIGHT; i++)
        bytes[i] = (uint8_t)(random() & 0xFF);
}

static inline bool Within(int x, int y, int left, int top, int right, int bottom)
{
    return x >= left && x <= right && y >= top && y <= bottom;
}

// Over gently rising land: a smooth dome (upper left); sharp-edged plateaus
// (upper right), one of them all peak; ridges a few pixels apart (lower
// left); a patch of full-range noise (lower right); and a lake of ground.
inline void DrawRoughTerrain(uint8_t *bytes)
{
    std::mt19937 random(7);
    for (int y = 0; y < FRAME_HEIGHT; y++) {
        for (int x = 0; x < FRAME_WIDTH; x++) {
            int v = 20 + x / 20;
            int dx = x - 220, dy = y - 190;
            int d2 = dx * dx + dy * dy;
            const int DOME = 170 * 170;
            if (d2 < DOME)
                v += 170 * (DOME - d2) / DOME;
            if (Within(x, y, 470, 50, 610, 200))
                v = 200;
            if (Within(x, y, 620, 120, 770, 270))
                v = 90;
            if (Within(x, y, 500, 230, 700, 310))
                v = 150;
            if (Within(x, y, 660, 30, 750, 100))
                v = 255;
            if (Within(x, y, 40, 370, 380, 570)) {
                int phase = (x + y / 2) % 32;
                v = 8 + 15 * (phase < 16 ? phase : 32 - phase);
            }
            int lx = x - 410, ly = y - 470;
            if (lx * lx + ly * ly < 40 * 40)
                v = 0;
            if (Within(x, y, 450, 350, 770, 570))
                v = (int)(random() & 0xFF);
            bytes[y * FRAME_WIDTH + x] = (uint8_t)v;
        }
    }
}

#endif
