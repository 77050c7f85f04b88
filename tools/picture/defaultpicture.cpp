// The default height map. Height 0 is flat ground (lit by the red ramp),
// 1..254 the relief (blue ramp), 255 peaks that always stay black. The shading
// reads slopes of a few height units a pixel, so the relief is fine detail:
// bevelled letters and shapes, grooves, dents and ripples on a plateau.
#include "defaultpicture.h"

#include <cmath>
#include <vector>

static const double PI = 3.14159265358979323846;

// 0 below edge0, 1 above edge1, a smooth cubic between.
static double SmoothStep(double edge0, double edge1, double t)
{
    double u = (t - edge0) / (edge1 - edge0);
    if (u < 0)
        u = 0;
    if (u > 1)
        u = 1;
    return u * u * (3 - 2 * u);
}

// Signed distances, negative inside the shape.
static double RoundedRectDistance(double x, double y, double cx, double cy, double halfW,
                                  double halfH, double radius)
{
    double qx = std::fabs(x - cx) - (halfW - radius);
    double qy = std::fabs(y - cy) - (halfH - radius);
    double ox = qx > 0 ? qx : 0;
    double oy = qy > 0 ? qy : 0;
    double inside = qx > qy ? qx : qy;
    if (inside > 0)
        inside = 0;
    return std::sqrt(ox * ox + oy * oy) + inside - radius;
}

static double StrokeDistance(double x, double y, double ax, double ay, double bx, double by,
                             double halfWidth)
{
    double px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
    double t = (px * dx + py * dy) / (dx * dx + dy * dy);
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return std::hypot(px - t * dx, py - t * dy) - halfWidth;
}

// Five points: the radius along the pixel's direction runs linearly between
// the outer points and the inner notches.
static double StarDistance(double x, double y, double cx, double cy, double outer, double inner)
{
    double a = std::atan2(y - cy, x - cx) + PI / 2;
    double sector = 2 * PI / 5;
    double t = std::fmod(a + 10 * PI, sector) / sector;
    double edge = inner + (outer - inner) * std::fabs(1 - 2 * t);
    return std::hypot(x - cx, y - cy) - edge;
}

// The letters Q, E and V drawn with round-ended strokes.
static double LettersDistance(double x, double y)
{
    const double w = 11;
    double q = std::fabs(std::hypot(x - 250, y - 300) - 52) - w;
    double d = q;
    d = std::fmin(d, StrokeDistance(x, y, 272, 322, 318, 368, w));
    d = std::fmin(d, StrokeDistance(x, y, 350, 245, 350, 355, w));
    d = std::fmin(d, StrokeDistance(x, y, 350, 245, 420, 245, w));
    d = std::fmin(d, StrokeDistance(x, y, 350, 300, 405, 300, w));
    d = std::fmin(d, StrokeDistance(x, y, 350, 355, 420, 355, w));
    d = std::fmin(d, StrokeDistance(x, y, 455, 245, 495, 355, w));
    d = std::fmin(d, StrokeDistance(x, y, 535, 245, 495, 355, w));
    return d;
}

// A raised (depth > 0) or sunken shape whose edge slopes over `bevel` pixels.
static double Emboss(double distance, double bevel, double depth)
{
    return depth * (1 - SmoothStep(-bevel, 0, distance));
}

// Bricks with sunken mortar lines, in the box left..right x top..bottom.
static double Bricks(double x, double y, double left, double top, double right, double bottom)
{
    double box = RoundedRectDistance(x, y, (left + right) / 2, (top + bottom) / 2,
                                     (right - left) / 2, (bottom - top) / 2, 6);
    if (box > 0)
        return 0;
    const double brickW = 44, brickH = 20;
    int row = (int)std::floor((y - top) / brickH);
    double shift = (row % 2) * brickW / 2;
    double u = std::fmod(x - left + shift, brickW);
    double v = std::fmod(y - top, brickH);
    double edge = std::fmin(std::fmin(u, brickW - u), std::fmin(v, brickH - v));
    double brick = 35 * SmoothStep(1, 4, edge);
    return brick * (1 - SmoothStep(-3, 0, box)) + 10;
}

static double Ripples(double x, double y, double cx, double cy, double radius)
{
    double r = std::hypot(x - cx, y - cy);
    return 20 * std::cos(r / 3) * (1 - SmoothStep(radius - 25, radius, r));
}

static double Gaussian(double dx, double dy, double sigma)
{
    return std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
}

// Round dents of a hammered patch, at places from a fixed linear congruential
// sequence so that the picture is the same on every machine; splatted within
// three sigma of each dent.
static void AddDents(std::vector<double> &field, int left, int top, int size)
{
    const double sigma = 4;
    uint32_t seed = 12345;
    for (int i = 0; i < 130; i++) {
        seed = seed * 1103515245u + 12345u;
        int cx = left + (int)((seed >> 8) % (uint32_t)size);
        seed = seed * 1103515245u + 12345u;
        int cy = top + (int)((seed >> 8) % (uint32_t)size);
        for (int y = cy - 12; y <= cy + 12; y++)
            for (int x = cx - 12; x <= cx + 12; x++)
                field[y * FRAME_WIDTH + x] -= 22 * Gaussian(x - cx, y - cy, sigma);
    }
}

static double Relief(double x, double y)
{
    double plateau = RoundedRectDistance(x, y, 400, 300, 360, 260, 40);
    if (plateau > 0)
        return 0;
    double h = 70 * (1 - SmoothStep(-8, 0, plateau));
    h += 40 * Gaussian(x - 400, y - 300, 160);
    h += Emboss(LettersDistance(x, y), 6, 80);
    h += Emboss(StarDistance(x, y, 150, 150, 70, 30), 6, 70);
    h += Emboss(std::fabs(std::hypot(x - 650, y - 420) - 60) - 8, 4, -45);
    h += Bricks(x, y, 80, 420, 440, 520);
    h += Ripples(x, y, 650, 420, 48);
    // A round pool back at ground level.
    double pool = std::hypot(x - 650, y - 420) - 24;
    h *= SmoothStep(0, 4, pool);
    return h;
}

// Peaks of height 255: a row of rivets across the top and a small cross.
static bool IsPeak(int x, int y)
{
    for (int i = 0; i < 7; i++) {
        int dx = x - (260 + i * 50);
        int dy = y - 80;
        if (dx * dx + dy * dy <= 16)
            return true;
    }
    bool crossH = x >= 690 && x <= 730 && y >= 528 && y <= 532;
    bool crossV = x >= 708 && x <= 712 && y >= 510 && y <= 550;
    return crossH || crossV;
}

void DrawDefaultHeightMap(uint8_t *heights)
{
    std::vector<double> field((size_t)FRAME_WIDTH * FRAME_HEIGHT);
    for (int y = 0; y < FRAME_HEIGHT; y++)
        for (int x = 0; x < FRAME_WIDTH; x++)
            field[y * FRAME_WIDTH + x] = Relief(x + 0.5, y + 0.5);
    AddDents(field, 560, 130, 160);

    for (int y = 0; y < FRAME_HEIGHT; y++) {
        for (int x = 0; x < FRAME_WIDTH; x++) {
            long v = std::lround(field[y * FRAME_WIDTH + x]);
            v = v < 0 ? 0 : (v > 254 ? 254 : v);
            if (IsPeak(x, y))
                v = 255;
            heights[y * FRAME_WIDTH + x] = (uint8_t)v;
        }
    }
}
