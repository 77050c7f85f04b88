// Reading a picture file: its format told by its first bytes, and the
// reader that decodes it (see imageread.h).
#include "imageread.h"

#include <cerrno>
#include <cstring>

#include "heightmap/pcx.h"
#include "imagereaders.h"

static const size_t SIGNATURE_BYTES = 12;

static bool StartsWith(const uint8_t *head, size_t length, const char *signature, size_t n)
{
    return length >= n && std::memcmp(head, signature, n) == 0;
}

// PGM's magic is followed by white space or a comment.
static bool IsPgm(const uint8_t *head, size_t length)
{
    return length >= 3 && head[0] == 'P' && (head[1] == '5' || head[1] == '2') &&
           std::strchr(" \t\r\n#", head[2]) && head[2] != '\0';
}

// PCX has no signature: its maker's mark, a version up to 5 and an encoding
// byte of 0 or 1 stand for one.
static bool IsPcx(const uint8_t *head, size_t length)
{
    return length >= 3 && head[0] == PCX_MAKER && head[1] <= PCX_PALETTE_VERSION &&
           head[2] <= PCX_RLE;
}

// WebP is a RIFF file, whose size comes between "RIFF" and its form, "WEBP".
static bool IsWebp(const uint8_t *head, size_t length)
{
    return length >= 12 && std::memcmp(head, "RIFF", 4) == 0 &&
           std::memcmp(head + 8, "WEBP", 4) == 0;
}

// HEIF (HEIC, AVIF and their sequences) is an ISO base media file: its
// first box is 'ftyp', whose major brand comes first.
static bool IsHeif(const uint8_t *head, size_t length)
{
    static const char BRANDS[] = "heicheixheimheismif1avifmsf1hevchevxhevmhevsavis";
    if (length < 12 || std::memcmp(head + 4, "ftyp", 4) != 0)
        return false;
    for (size_t at = 0; at + 4 < sizeof BRANDS; at += 4)
        if (std::memcmp(head + 8, BRANDS + at, 4) == 0)
            return true;
    return false;
}

// TIFF, and the camera raw photos built on it (DNG, such as Apple ProRAW).
static bool IsTiff(const uint8_t *head, size_t length)
{
    return StartsWith(head, length, "II*\0", 4) || StartsWith(head, length, "MM\0*", 4);
}

int ReadImage(FILE *file, long maxPixels, const DecodeTarget *target, GreyImage *image, char *why)
{
    image->width = image->height = 0;
    image->grey = NULL;
    uint8_t head[SIGNATURE_BYTES];
    errno = 0;
    size_t length = std::fread(head, 1, sizeof head, file);
    if (std::ferror(file))
        return Refuse(why, "%s", std::strerror(errno ? errno : EIO));
    if (length == 0)
        return Refuse(why, "the file is empty");
    if (std::fseek(file, 0, SEEK_SET) != 0)
        return Refuse(why, "it cannot be read twice from the start (%s)", std::strerror(errno));
    int read = 0;
    if (StartsWith(head, length, "\x89PNG\r\n\x1a\n", 8))
        read = ReadPngImage(file, maxPixels, image, why);
    else if (StartsWith(head, length, "\xff\xd8\xff", 3))
        read = ReadJpegImage(file, maxPixels, target, image, why);
    else if (StartsWith(head, length, "GIF87a", 6) || StartsWith(head, length, "GIF89a", 6))
        read = ReadGifImage(file, maxPixels, image, why);
    else if (StartsWith(head, length, "BM", 2))
        read = ReadBmpImage(file, maxPixels, image, why);
    else if (IsPgm(head, length))
        read = ReadPgmImage(file, maxPixels, image, why);
    else if (IsWebp(head, length))
        read = ReadWebpImage(file, maxPixels, image, why);
    else if (IsHeif(head, length))
        read = ReadHeifImage(file, maxPixels, image, why);
    else if (IsPcx(head, length))
        read = ReadPcxImage(file, maxPixels, image, why);
    else if (IsTiff(head, length))
        return Refuse(why,
                      "it is a TIFF or a camera's raw photo (DNG, such as Apple ProRAW), which "
                      "is not read: export it as JPEG");
    else
        return Refuse(why, "%s", NOT_AN_IMAGE);
    if (!read)
        FreeGreyImage(image);
    return read;
}
