// Telling SDL's silent fallback to a display-less video driver apart from a
// driver the user asked for (see unseendriver.h).
#include "unseendriver.h"

#include <cstring>

// The drivers that open no window anywhere.
static const char *const UNSEEN_DRIVERS[] = {"offscreen", "dummy"};

static char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
}

// SDL matches driver names without regard to case.
static bool SameName(const char *a, size_t length, const char *b)
{
    if (std::strlen(b) != length)
        return false;
    for (size_t i = 0; i < length; i++)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

static bool IsNamedIn(const char *driver, const char *requested)
{
    for (const char *item = requested; item;) {
        const char *comma = std::strchr(item, ',');
        size_t length = comma ? (size_t)(comma - item) : std::strlen(item);
        if (SameName(item, length, driver))
            return true;
        item = comma ? comma + 1 : NULL;
    }
    return false;
}

bool IsUnseenFallback(const char *driver, const char *requested)
{
    bool unseen = false;
    for (const char *name : UNSEEN_DRIVERS)
        unseen = unseen || SameName(driver, std::strlen(driver), name);
    return unseen && !IsNamedIn(driver, requested);
}
