// PGM pictures, binary (P5) and plain (P2): a header of magic, width, height
// and maxval in decimal, then the samples, one or two bytes each (big-endian)
// in P5, decimal numbers in P2. A # comment, to the end of its line, may
// stand wherever white space may, the magic's end and the one white-space
// character after maxval included; numbers may have any number of leading
// zeros. Samples scale from 0..maxval to 0..255.
#include <vector>

#include "imagereaders.h"

static const long PGM_MAX_MAXVAL = 65535;
// A number with more digits than this (leading zeros aside) is refused
// before it can wrap.
static const int PGM_MAX_DIGITS = 9;

static bool IsSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Skips white space and, when comments are allowed, # to the end of a line.
// Returns the first other character, or EOF.
static int SkipSpace(FILE *file, bool comments)
{
    int c = std::fgetc(file);
    while (c != EOF && (IsSpace(c) || (comments && c == '#'))) {
        if (c == '#')
            while (c != EOF && c != '\n' && c != '\r')
                c = std::fgetc(file);
        c = std::fgetc(file);
    }
    return c;
}

// A decimal number; -1 when there is none or it has too many digits. The
// character after it is left unread.
static long ReadNumber(FILE *file, bool comments)
{
    int c = SkipSpace(file, comments);
    if (c < '0' || c > '9')
        return -1;
    long value = 0;
    int digits = 0;
    for (; c >= '0' && c <= '9'; c = std::fgetc(file)) {
        if ((value > 0 || c != '0') && ++digits > PGM_MAX_DIGITS)
            return -1;
        value = value * 10 + (c - '0');
    }
    if (c != EOF)
        std::ungetc(c, file);
    return value;
}

// Round(sample * 255 / maxval).
static uint8_t ScaleSample(long sample, long maxval)
{
    return (uint8_t)((sample * 255 + maxval / 2) / maxval);
}

static int ReadBinaryRows(FILE *file, long maxval, GreyImage *image, char *why)
{
    int bytes = maxval > 255 ? 2 : 1;
    std::vector<uint8_t> row((size_t)image->width * bytes);
    for (int y = 0; y < image->height; y++) {
        if (std::fread(row.data(), 1, row.size(), file) != row.size())
            return Refuse(why, "its pixel data ends after %d of %d rows", y, image->height);
        uint8_t *out = image->grey + (size_t)y * image->width;
        for (int x = 0; x < image->width; x++) {
            long v = bytes == 2 ? row[2 * x] << 8 | row[2 * x + 1] : row[x];
            if (v > maxval)
                return Refuse(why, "a sample (%ld) is above its maxval %ld", v, maxval);
            out[x] = ScaleSample(v, maxval);
        }
    }
    return 1;
}

static int ReadPlainRows(FILE *file, long maxval, GreyImage *image, char *why)
{
    long count = (long)image->width * image->height;
    for (long i = 0; i < count; i++) {
        long v = ReadNumber(file, true);
        if (v < 0)
            return Refuse(why, "its pixel data ends or is not a number after %ld of %ld samples", i,
                          count);
        if (v > maxval)
            return Refuse(why, "a sample (%ld) is above its maxval %ld", v, maxval);
        image->grey[i] = ScaleSample(v, maxval);
    }
    return 1;
}

int ReadPgmImage(FILE *file, long maxPixels, GreyImage *image, char *why)
{
    char magic[2];
    if (std::fread(magic, 1, 2, file) != 2)
        return Refuse(why, "its PGM header ends early");
    bool plain = magic[1] == '2';
    long width = ReadNumber(file, true);
    long height = ReadNumber(file, true);
    long maxval = ReadNumber(file, true);
    if (width < 0 || height < 0 || maxval < 0)
        return Refuse(why,
                      "its PGM header is damaged: width, height and maxval must be numbers "
                      "of up to %d digits",
                      PGM_MAX_DIGITS);
    if (maxval == 0 || maxval > PGM_MAX_MAXVAL)
        return Refuse(why, "its maxval is %ld, not 1 to %ld", maxval, PGM_MAX_MAXVAL);
    // One white-space character ends the header; a comment may come before
    // it, and the end of the comment's line is that character.
    int end = std::fgetc(file);
    if (end == '#')
        while (end != EOF && end != '\n' && end != '\r')
            end = std::fgetc(file);
    if (!IsSpace(end))
        return Refuse(why, "its PGM header does not end in white space");
    if (!AllocateGreyImage(width, height, maxPixels, image, why))
        return 0;
    return plain ? ReadPlainRows(file, maxval, image, why)
                 : ReadBinaryRows(file, maxval, image, why);
}
