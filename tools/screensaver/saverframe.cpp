// The screensaver's arguments and the frame's place on an area.
#include "saverframe.h"

#include <cstdlib>
#include <cstring>

#include "render/render.h"

// A window handle as Windows writes it on the command line: decimal.
static bool ReadWindow(const char *text, uintptr_t *window)
{
    // strtoull reads an empty string as 0 and leaves end on the terminator, so without this test
    // empty text would pass as window 0.
    if (!*text)
        return false;
    char *end = nullptr;
    unsigned long long value = std::strtoull(text, &end, 10);
    // The whole text must be digits up to its terminator. strtoull also takes a sign and would
    // wrap "-1" to a huge value, so the first character is tested too.
    if (*end != '\0' || text[0] == '-' || text[0] == '+')
        return false;
    *window = (uintptr_t)value;
    return true;
}

SaverStart ReadSaverArguments(int argc, char **argv)
{
    SaverStart start = {SAVER_CONFIGURE, 0};
    if (argc < 2)
        return start;
    const char *arg = argv[1];
    // One switch character, one letter, then the end or a colon: "/p:1234" passes, "/show" fails
    // at its 'h'. Testing arg[1] first keeps arg[2] inside the string.
    if ((arg[0] != '/' && arg[0] != '-') || arg[1] == '\0' || (arg[2] != '\0' && arg[2] != ':') ||
        argc > 3) {
        start.mode = SAVER_BAD_USAGE;
        return start;
    }
    // Setting bit 0x20 turns an ASCII capital into its small letter: 'S' (0x53) becomes 's'
    // (0x73).
    switch (arg[1] | 0x20) {
    case 's':
        start.mode = SAVER_SHOW;
        break;
    case 'p':
        start.mode = SAVER_PREVIEW;
        break;
    case 'c':
        start.mode = SAVER_CONFIGURE;
        break;
    default:
        start.mode = SAVER_BAD_USAGE;
        return start;
    }
    // A colon wins over a separate argument. "/c:" gives an empty value, which ReadWindow rejects,
    // so it ends as bad usage.
    const char *value = arg[2] == ':' ? arg + 3 : (argc == 3 ? argv[2] : nullptr);
    bool named = value && ReadWindow(value, &start.window);
    // Only a preview needs its window; a show takes none.
    if ((start.mode == SAVER_PREVIEW && !named) || (value && !named) ||
        (start.mode == SAVER_SHOW && value))
        start.mode = SAVER_BAD_USAGE;
    return start;
}

FramePlace FitFrame(int width, int height)
{
    FramePlace r = {0, 0, 0, 0};
    if (width <= 0 || height <= 0)
        return r;
    // Whole division, and the tighter side decides: an area 2.5 frames wide and 3 high gets scale
    // 2.
    int scale =
        width / FRAME_WIDTH < height / FRAME_HEIGHT ? width / FRAME_WIDTH : height / FRAME_HEIGHT;
    if (scale >= 1) {
        r.width = FRAME_WIDTH * scale;
        r.height = FRAME_HEIGHT * scale;
    } else if ((long long)width * FRAME_HEIGHT <= (long long)height * FRAME_WIDTH) {
        // The width is the tighter side. The products are taken in long long so that large areas
        // cannot overflow an int.
        r.width = width;
        r.height = (int)((long long)width * FRAME_HEIGHT / FRAME_WIDTH);
    } else {
        r.height = height;
        r.width = (int)((long long)height * FRAME_WIDTH / FRAME_HEIGHT);
    }
    r.x = (width - r.width) / 2;
    r.y = (height - r.height) / 2;
    return r;
}
