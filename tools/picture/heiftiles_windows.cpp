// A grid's tile workers as Windows threads (see heiftiles.h).
#include <windows.h>

#include <algorithm>

#include "heiftiles.h"

int CountHeifTileWorkers(long tiles)
{
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    long processors = (long)system.dwNumberOfProcessors;
    // The caller counts as a worker, so the result is at least 1 even for zero tiles; 16
    // processors and 20 tiles give 8.
    return (int)std::max(1L, std::min({processors, (long)HEIF_MAX_TILE_WORKERS, tiles}));
}

static DWORD WINAPI DecodeShareOnThread(LPVOID job)
{
    DecodeHeifTileShare((HeifTileJob *)job);
    return 0;
}

void RunHeifTileWorkers(HeifTileJob *job, int workers)
{
    HANDLE threads[HEIF_MAX_TILE_WORKERS];
    DWORD started = 0;
    // A failed start stores NULL in its slot but is not counted, so the wait and the closing below
    // see only real handles.
    while ((int)started < std::min(workers, HEIF_MAX_TILE_WORKERS) - 1 &&
           (threads[started] = CreateThread(NULL, 0, DecodeShareOnThread, job, 0, NULL)) != NULL)
        started++;
    DecodeHeifTileShare(job);
    // WaitForMultipleObjects fails on a count of zero, which is what a lone caller has.
    if (started > 0)
        WaitForMultipleObjects(started, threads, TRUE, INFINITE);
    for (DWORD i = 0; i < started; i++)
        CloseHandle(threads[i]);
}
