// The watching benchmark's library preloaded in front of SDL 1.2: counts the
// frames the program presents, in a word of the file QEV_BENCH_COUNT_FILE
// names, mapped shared, so that the benchmark reads the count while the
// program runs at the cost of one increment a frame.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "presents.h"

static volatile uint64_t *g_count = NULL;

__attribute__((constructor)) static void MapCount(void)
{
    const char *path = std::getenv("QEV_BENCH_COUNT_FILE");
    int fd = path ? open(path, O_RDWR | O_CLOEXEC) : -1;
    if (fd < 0)
        return;
    void *word = mmap(NULL, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (word != MAP_FAILED)
        g_count = (volatile uint64_t *)word;
}

void Presented(void)
{
    if (g_count)
        __atomic_add_fetch(g_count, 1, __ATOMIC_RELAXED);
}
