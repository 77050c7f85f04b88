// The AVX2 kernel where the target has none (arm64, WebAssembly): never
// chosen, and should a caller ask for it, the 128-bit kernel in its place.
#include "fastshade.h"

bool ProcessorRunsAvx2(void)
{
    return false;
}

bool ComputesColoursAvx2(FastShade *)
{
    return false;
}

void ShadeFrameAvx2(const uint32_t *heightMap, int width, int height, int lightX, int lightY,
                    const FastShade *fast, uint32_t *pixels)
{
    ShadeFrame128(heightMap, width, height, lightX, lightY, fast, pixels);
}
