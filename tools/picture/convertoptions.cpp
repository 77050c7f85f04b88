// The conversion's options, their defaults and how a command line gives
// them (see convertoptions.h).
#include "convertoptions.h"

#include <cerrno>
#include <cstdlib>

// Reads the conversion's options in step with getopt_long. The defaults go in first,
// TakeConvertOption applies one returned value at a time, and CheckConvertOptions compares floor
// with ceiling after the last, since either may be given first. A bad value leaves its field as it
// was and comes back as 0 with a message.
void DefaultConvertOptions(ConvertOptions *options)
{
    options->scale = SCALE_FILL;
    options->invert = false;
    options->floorValue = 0;
    options->ceilingValue = 255;
    options->blurRadius = 0;
    options->band = true;
}

std::vector<option> ConvertLongOptions(const option *own)
{
    // With a NULL flag getopt_long returns the OPT_ value itself; these start at 256, clear of
    // single-character options.
    std::vector<option> table = {{"fit", no_argument, NULL, OPT_FIT},
                                 {"fill", no_argument, NULL, OPT_FILL},
                                 {"invert", no_argument, NULL, OPT_INVERT},
                                 {"band", no_argument, NULL, OPT_BAND},
                                 {"no-band", no_argument, NULL, OPT_NO_BAND},
                                 {"floor", required_argument, NULL, OPT_FLOOR},
                                 {"ceiling", required_argument, NULL, OPT_CEILING},
                                 {"blur", required_argument, NULL, OPT_BLUR}};
    for (const option *o = own; o->name; o++)
        table.push_back(*o);
    // The loop stops before own's zeroed entry, so the table needs one here, or getopt_long would
    // run past its end.
    table.push_back({NULL, 0, NULL, 0});
    return table;
}

int ParseNumber(const char *text, int low, int high, int *value)
{
    char *end = NULL;
    // strtol sets errno on overflow but never clears it, so a stale error would refuse a good
    // number.
    errno = 0;
    long v = std::strtol(text, &end, 10);
    // Refuses text without digits and trailing text, as in 12px; the range is tested while v is
    // still a long, before the cast could truncate it.
    if (errno != 0 || end == text || *end != '\0' || v < low || v > high)
        return 0;
    *value = (int)v;
    return 1;
}

// The problem of a bad value: what the option takes, and what it got.
static int BadValue(const std::string &takes, const char *got, std::string *problem)
{
    *problem = takes + ", not '" + got + "'";
    return 0;
}

int TakeConvertOption(int c, const char *value, ConvertOptions *options, bool *shaping,
                      std::string *problem)
{
    // Relies on the enum's order, OPT_FIT first and OPT_BLUR last. The flag is only ever set here,
    // so the caller must start it false.
    if (c >= OPT_FIT && c <= OPT_BLUR && c != OPT_BAND && c != OPT_NO_BAND)
        *shaping = true;
    switch (c) {
    case OPT_FIT:
        options->scale = SCALE_FIT;
        return 1;
    case OPT_FILL:
        options->scale = SCALE_FILL;
        return 1;
    case OPT_INVERT:
        options->invert = true;
        return 1;
    case OPT_BAND:
        options->band = true;
        return 1;
    case OPT_NO_BAND:
        options->band = false;
        return 1;
    case OPT_FLOOR:
        if (!ParseNumber(value, 0, 255, &options->floorValue))
            return BadValue("--floor takes a height from 0 to 255", value, problem);
        return 1;
    case OPT_CEILING:
        if (!ParseNumber(value, 0, 255, &options->ceilingValue))
            return BadValue("--ceiling takes a height from 0 to 255", value, problem);
        return 1;
    case OPT_BLUR:
        if (!ParseNumber(value, 0, 100, &options->blurRadius))
            return BadValue("--blur takes a radius from 0 to 100 pixels", value, problem);
        return 1;
    default:
        return -1;
    }
}

int CheckConvertOptions(const ConvertOptions *options, std::string *problem)
{
    // Equal limits pass: with both at 100, LevelHeights tests the floor first, so 100 becomes 0
    // and 101 becomes 255.
    if (options->floorValue <= options->ceilingValue)
        return 1;
    *problem = "--floor " + std::to_string(options->floorValue) + " lies above --ceiling " +
               std::to_string(options->ceilingValue);
    return 0;
}
