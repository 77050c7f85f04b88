// Linux and Windows: no wait between frames; frames follow each other as
// fast as shading and presenting allow.
#include "framewait.h"

void WaitForNextFrame(void)
{
}
