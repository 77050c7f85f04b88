// GIF pictures through giflib, record by record: the first image only, drawn
// on its logical screen, where what it does not cover and its transparent
// colour are laid over black. giflib reports a stream that ends early or an
// LZW code out of order as an error, which is a refusal here.
#include <gif_lib.h>

#include <cstring>
#include <vector>

#include "imagereaders.h"

static const int GIF_COLOURS = 256;
static const int NOT_A_COLOUR = -1;

static int ReadBytes(GifFileType *gif, GifByteType *bytes, int count)
{
    return (int)std::fread(bytes, 1, (size_t)count, (FILE *)gif->UserData);
}

static int Damaged(GifFileType *gif, char *why)
{
    if (std::feof((FILE *)gif->UserData))
        return Refuse(why, "its GIF data ends early");
    const char *error = GifErrorString(gif->Error);
    return Refuse(why, "its GIF data is damaged (%s)", error ? error : "unknown error");
}

// The grey value of each palette entry; the transparent one is 0 and those
// past the table are NOT_A_COLOUR.
static void GreyPalette(const ColorMapObject *map, int transparent, int *greyOf)
{
    for (int i = 0; i < GIF_COLOURS; i++) {
        greyOf[i] = NOT_A_COLOUR;
        if (i < map->ColorCount) {
            const GifColorType &c = map->Colors[i];
            uint8_t rgba[4] = {c.Red, c.Green, c.Blue, 255};
            uint8_t grey;
            RgbaToGrey(rgba, 1, &grey);
            greyOf[i] = grey;
        }
    }
    if (transparent >= 0)
        greyOf[transparent] = 0;
}

// The rows of an interlaced image come in four passes: every 8th from 0,
// every 8th from 4, every 4th from 2, every 2nd from 1.
static int RowOfLine(int line, int height, bool interlaced)
{
    if (!interlaced)
        return line;
    static const int START[4] = {0, 4, 2, 1};
    static const int STEP[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; pass++) {
        int rows = height > START[pass] ? (height - START[pass] + STEP[pass] - 1) / STEP[pass] : 0;
        if (line < rows)
            return START[pass] + line * STEP[pass];
        line -= rows;
    }
    return -1;
}

static int ReadImageRecord(GifFileType *gif, int transparent, GreyImage *image, char *why)
{
    if (DGifGetImageDesc(gif) == GIF_ERROR)
        return Damaged(gif, why);
    const GifImageDesc &d = gif->Image;
    if (d.Left < 0 || d.Top < 0 || d.Width <= 0 || d.Height <= 0 ||
        (long)d.Left + d.Width > image->width || (long)d.Top + d.Height > image->height)
        return Refuse(why,
                      "its first image (%d x %d at %d, %d) does not lie within its %d x %d "
                      "screen",
                      d.Width, d.Height, d.Left, d.Top, image->width, image->height);
    const ColorMapObject *map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map)
        return Refuse(why, "its first image has no colour table");
    int greyOf[GIF_COLOURS];
    GreyPalette(map, transparent, greyOf);
    std::vector<GifByteType> line((size_t)d.Width);
    for (int i = 0; i < d.Height; i++) {
        if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR)
            return Damaged(gif, why);
        uint8_t *out = image->grey +
                       (size_t)(d.Top + RowOfLine(i, d.Height, d.Interlace)) * image->width +
                       d.Left;
        for (int x = 0; x < d.Width; x++) {
            int grey = greyOf[line[(size_t)x]];
            if (grey == NOT_A_COLOUR)
                return Refuse(why, "a pixel refers to colour %d of a table of %d", line[(size_t)x],
                              map->ColorCount);
            out[x] = (uint8_t)grey;
        }
    }
    return 1;
}

// The transparent colour of the next image, from a graphic control
// extension; the extension's other blocks are read past.
static int ReadExtension(GifFileType *gif, int *transparent, char *why)
{
    int code = 0;
    GifByteType *block = NULL;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
        return Damaged(gif, why);
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
        *transparent = (block[1] & 1) ? block[4] : NOT_A_COLOUR;
    while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
            return Damaged(gif, why);
    }
    return 1;
}

static int ReadFirstImage(GifFileType *gif, long maxPixels, GreyImage *image, char *why)
{
    if (!AllocateGreyImage(gif->SWidth, gif->SHeight, maxPixels, image, why))
        return 0;
    std::memset(image->grey, 0, (size_t)image->width * image->height);
    int transparent = NOT_A_COLOUR;
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR)
            return Damaged(gif, why);
        if (record == IMAGE_DESC_RECORD_TYPE)
            return ReadImageRecord(gif, transparent, image, why);
        if (record == EXTENSION_RECORD_TYPE) {
            if (!ReadExtension(gif, &transparent, why))
                return 0;
        } else if (record == TERMINATE_RECORD_TYPE) {
            return Refuse(why, "it holds no image");
        } else {
            return Refuse(why, "its GIF data is damaged (an unknown record)");
        }
    }
}

int ReadGifImage(FILE *file, long maxPixels, GreyImage *image, char *why)
{
    int error = 0;
    GifFileType *gif = DGifOpen(file, ReadBytes, &error);
    if (!gif) {
        const char *text = GifErrorString(error);
        return Refuse(why, "its GIF header is damaged (%s)", text ? text : "unknown error");
    }
    int ok = ReadFirstImage(gif, maxPixels, image, why);
    DGifCloseFile(gif, &error);
    return ok;
}
