// The light's step on Linux and the web: the cosine takes the angle as it
// is stored, rounded to float.
#include "render.h"

void AdvanceLight(LightPath *path, int width, int height, int *lightX, int *lightY)
{
    AdvanceLightWith(path, width, height, lightX, lightY, false);
}
