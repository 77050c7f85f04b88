// The light's path: an ellipse about a point near the frame centre whose
// radius and centre both breathe with two slowly oscillating scales.
#include "render.h"

#include <cmath>

// The scales turn back once they pass these bounds; compared as doubles.
static const double SCALE_HIGH = 1.3;
static const double SCALE_LOW = 0.7;
static const double ANGLE_STEP = 0.05;

void InitLightPath(LightPath *path)
{
    path->angle = 0.0f;
    path->scaleX = 1.2f;
    path->scaleY = 0.8f;
    path->stepX = 0.002f;
    path->stepY = 0.002f;
}

static void TurnStep(float scale, float *step)
{
    if (scale > SCALE_HIGH)
        *step = 0 - *step;
    if (scale < SCALE_LOW)
        *step = 0 - *step;
}

// lightX = (cos(angle) * W/4 + W/2) * scaleX and
// lightY = (sin(angle) * H/4 + H/2) * scaleY, in double, truncated to int,
// with the scales as they were before this step moves them.
void AdvanceLightWith(LightPath *path, int width, int height, int *lightX, int *lightY,
                      bool cosOfDoubleSum)
{
    double sum = (double)path->angle + ANGLE_STEP;
    path->angle = (float)sum;
    double cosArg = cosOfDoubleSum ? sum : (double)path->angle;

    // Whole pixels: the divisions are integer ones.
    int halfWidth = width / 2, quarterWidth = width / 4;
    int halfHeight = height / 2, quarterHeight = height / 4;
    double halfW = halfWidth, quarterW = quarterWidth;
    double halfH = halfHeight, quarterH = quarterHeight;
    *lightX = (int)((std::cos(cosArg) * quarterW + halfW) * (double)path->scaleX);
    *lightY = (int)((std::sin((double)path->angle) * quarterH + halfH) * (double)path->scaleY);

    path->scaleX = path->scaleX + path->stepX;
    path->scaleY = path->scaleY + path->stepY;
    TurnStep(path->scaleX, &path->stepX);
    TurnStep(path->scaleY, &path->stepY);
}
