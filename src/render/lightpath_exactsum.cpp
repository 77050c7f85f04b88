// The light's step on Windows: the cosine takes the angle's sum as computed,
// in double, before it is stored as a float.
#include "render.h"

void AdvanceLight(LightPath *path, int width, int height, int *lightX, int *lightY)
{
    AdvanceLightWith(path, width, height, lightX, lightY, true);
}
