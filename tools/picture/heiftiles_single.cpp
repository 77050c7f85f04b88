// A grid's tiles on the page, which has no threads: the caller alone decodes
// them all, the same way (see heiftiles.h).
#include "heiftiles.h"

int CountHeifTileWorkers(long)
{
    return 1;
}

void RunHeifTileWorkers(HeifTileJob *job, int)
{
    DecodeHeifTileShare(job);
}
