// libFuzzer target for the height-map reader: each input is written to a real
// file and read back as the program reads "qev.pcx". Every input must end
// either with all entries decoded into grey words or with the reader's
// refusal, and nothing past the last entry may be written.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "heightmap/pcx.h"
#include "render/render.h"

static const unsigned COUNT = FRAME_WIDTH * FRAME_HEIGHT;
static const unsigned GUARD_WORDS = 64;
// Not a grey word: an entry still holding it was never written.
static const uint32_t UNWRITTEN = 0xDEADBEEFu;

static uint32_t g_entries[COUNT + GUARD_WORDS];
static char g_path[] = "/tmp/qev-fuzz-XXXXXX";

static void RemoveInputFile()
{
    unlink(g_path);
}

static const char *InputFile()
{
    static int made = 0;
    if (!made) {
        int fd = mkstemp(g_path);
        if (fd < 0)
            std::abort();
        close(fd);
        std::atexit(RemoveInputFile);
        made = 1;
    }
    return g_path;
}

static bool IsGreyWord(uint32_t e)
{
    return e <= 0xFFu * GREY_WORD && e % GREY_WORD == 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *path = InputFile();
    FILE *f = std::fopen(path, "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0)
        std::abort();
    for (unsigned i = 0; i < COUNT + GUARD_WORDS; i++)
        g_entries[i] = UNWRITTEN;

    int decoded = ReadPcxFile(path, COUNT, g_entries);

    for (unsigned i = COUNT; i < COUNT + GUARD_WORDS; i++)
        if (g_entries[i] != UNWRITTEN)
            std::abort();  // written past the last entry
    if (decoded == 1) {
        for (unsigned i = 0; i < COUNT; i++)
            if (!IsGreyWord(g_entries[i]))
                std::abort();  // accepted with an entry left unwritten
    } else if (decoded != 0) {
        std::abort();  // neither verdict
    }
    return 0;
}
