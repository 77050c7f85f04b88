// A grid's tile workers as POSIX threads (see heiftiles.h).
#include <pthread.h>
#include <unistd.h>

#include <algorithm>

#include "heiftiles.h"

int CountHeifTileWorkers(long tiles)
{
    // sysconf gives -1 when the count is unknown; the outer max lifts that, or zero tiles, to one
    // worker. 16 processors and 5 tiles give 5.
    long processors = sysconf(_SC_NPROCESSORS_ONLN);
    return (int)std::max(1L, std::min({processors, (long)HEIF_MAX_TILE_WORKERS, tiles}));
}

static void *DecodeShareOnThread(void *job)
{
    DecodeHeifTileShare((HeifTileJob *)job);
    return NULL;
}

void RunHeifTileWorkers(HeifTileJob *job, int workers)
{
    pthread_t threads[HEIF_MAX_TILE_WORKERS];
    int started = 0;
    // One short of workers, as the caller decodes too. The first failed start ends the loop, so
    // exactly threads[0] to threads[started - 1] need joining.
    while (started < std::min(workers, HEIF_MAX_TILE_WORKERS) - 1 &&
           pthread_create(&threads[started], NULL, DecodeShareOnThread, job) == 0)
        started++;
    DecodeHeifTileShare(job);
    for (int i = 0; i < started; i++)
        pthread_join(threads[i], NULL);
}
