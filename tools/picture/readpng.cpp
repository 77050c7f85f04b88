// PNG pictures through libpng: every colour type and depth expanded to 8-bit
// RGBA (16-bit samples scaled, not cut), read a row at a time, interlaced
// pictures pass by pass straight into place, so that only one row is held
// besides the grey result. A bad checksum, a broken compressed stream or an
// early end is libpng's error and a refusal; so is a stream without its end,
// and a palette index past the palette. The tool needs no ancillary chunk but
// the transparency: the others (text, compressed or not, profiles, ...) are
// skipped unread, and whatever follows the last row is bounded, so that no
// file can make libpng decompress more than the picture.
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "imagereaders.h"

// libpng decompresses what follows the last row in the image data's stream
// as it reads that row, and the chunks after it at the end. Of what the
// picture itself takes, no more than this may follow: a file that goes on
// far longer is a decompression bomb, not a picture.
static const size_t PNG_MAX_AFTER_ROWS = 256 * 1024;
// The largest ancillary chunk libpng may allocate for.
static const png_alloc_size_t PNG_MAX_CHUNK = 1024 * 1024;

// Known ancillary chunks skipped unread: all but tRNS, the transparency.
static const png_byte SKIPPED_CHUNKS[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0"
                                         "pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0"
                                         "zTXt";
static const int SKIPPED_COUNT = 17;

// What the error handler needs and the jump back must not lose.
struct PngRead {
    char *why;
    FILE *file;
    uint8_t *volatile row;
    bool counting;  // from the first row on
    size_t budget;  // what may be read from there to the end
    size_t read;
};

static void PngError(png_structp png, png_const_charp message)
{
    PngRead *read = (PngRead *)png_get_error_ptr(png);
    Refuse(read->why, "its PNG data is damaged (%s)", message);
    png_longjmp(png, 1);
}

// libpng's own reader says only "Read Error" at an early end.
static void ReadPngBytes(png_structp png, png_bytep data, size_t length)
{
    PngRead *read = (PngRead *)png_get_io_ptr(png);
    if (read->counting) {
        read->read += length;
        if (read->read > read->budget) {
            Refuse(read->why, "its PNG data goes on far past what the picture needs");
            png_longjmp(png, 1);
        }
    }
    if (std::fread(data, 1, length, read->file) != length) {
        Refuse(read->why, "its PNG data ends early");
        png_longjmp(png, 1);
    }
}

// Warnings are about ancillary chunks (text, colour profiles), never pixels.
static void PngWarning(png_structp png, png_const_charp message)
{
    (void)png;
    (void)message;
}

// A paletted picture's colours by index, as RGBA (alpha from its tRNS).
struct PngPalette {
    uint8_t rgba[256 * 4];
    int count;
};

static void ReadPalette(png_structp png, png_infop info, PngPalette *palette)
{
    png_colorp colours = NULL;
    png_bytep alpha = NULL;
    int count = 0, alphas = 0;
    png_get_PLTE(png, info, &colours, &count);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_get_tRNS(png, info, &alpha, &alphas, NULL);
    palette->count = count;
    for (int i = 0; i < count; i++) {
        uint8_t *p = palette->rgba + 4 * i;
        p[0] = colours[i].red;
        p[1] = colours[i].green;
        p[2] = colours[i].blue;
        p[3] = i < alphas ? alpha[i] : 255;
    }
}

// Indices (one byte each) to RGBA in place; an index past the palette is a
// refusal, where libpng would draw it black.
static void IndicesToRgba(png_structp png, const PngPalette *palette, int n, uint8_t *row)
{
    for (int i = n - 1; i >= 0; i--) {
        int index = row[i];
        if (index >= palette->count) {
            PngRead *read = (PngRead *)png_get_error_ptr(png);
            Refuse(read->why, "a pixel refers to colour %d of its %d-colour palette", index,
                   palette->count);
            png_longjmp(png, 1);
        }
        std::memcpy(row + 4 * i, palette->rgba + 4 * index, 4);
    }
}

// The transformations to 8-bit RGBA, whatever the picture's type but a
// paletted one, whose indices come one a byte.
static void ExpandToRgba(png_structp png)
{
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
}

// palette: NULL, or the colours of the indices the rows hold.
static void ReadRows(png_structp png, bool interlaced, const PngPalette *palette, GreyImage *image,
                     uint8_t *row)
{
    int w = image->width, h = image->height;
    if (!interlaced) {
        for (int y = 0; y < h; y++) {
            png_read_row(png, row, NULL);
            if (palette)
                IndicesToRgba(png, palette, w, row);
            RgbaToGrey(row, w, image->grey + (size_t)y * w);
        }
        return;
    }
    // Without libpng's interlace handling each pass comes as the small picture
    // of its own pixels; libpng skips the passes that hold none.
    for (int pass = 0; pass < 7; pass++) {
        int cols = (int)PNG_PASS_COLS(w, pass);
        int rows = (int)PNG_PASS_ROWS(h, pass);
        if (cols == 0 || rows == 0)
            continue;
        for (int r = 0; r < rows; r++) {
            png_read_row(png, row, NULL);
            if (palette)
                IndicesToRgba(png, palette, cols, row);
            int y = (int)PNG_PASS_START_ROW(pass) + (r << PNG_PASS_ROW_SHIFT(pass));
            uint8_t *out = image->grey + (size_t)y * w;
            for (int i = 0; i < cols; i++) {
                int x = (int)PNG_PASS_START_COL(pass) + (i << PNG_PASS_COL_SHIFT(pass));
                RgbaToGrey(row + 4 * i, 1, out + x);
            }
        }
    }
}

int ReadPngImage(FILE *file, long maxPixels, GreyImage *image, char *why)
{
    PngRead read = {why, file, NULL, false, 0, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &read, PngError, PngWarning);
    png_infop info = png ? png_create_info_struct(png) : NULL;
    if (!info) {
        png_destroy_read_struct(&png, NULL, NULL);
        return Refuse(why, "there is not enough memory to read it");
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, NULL);
        std::free(read.row);
        return 0;
    }
    png_set_read_fn(png, &read, ReadPngBytes);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, NULL, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, SKIPPED_CHUNKS, SKIPPED_COUNT);
    png_set_chunk_malloc_max(png, PNG_MAX_CHUNK);
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    bool paletted = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
    // The stream of a picture stored without compression, filter bytes and
    // passes included, and then some: no real picture's data comes near.
    size_t stored = (png_get_rowbytes(png, info) + 8) * height;
    read.budget = stored + stored / 256 + PNG_MAX_AFTER_ROWS;
    // Checked before libpng sets up anything the size decides.
    if (!CheckImageSize((long)width, (long)height, maxPixels, why))
        png_longjmp(png, 1);
    static PngPalette palette;
    if (paletted) {
        ReadPalette(png, info, &palette);
        png_set_packing(png);
    } else {
        ExpandToRgba(png);
    }
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != (size_t)width * (paletted ? 1 : 4))
        png_error(png, "it does not expand to 8-bit RGBA");
    read.row = (uint8_t *)std::malloc((size_t)width * 4);
    if (!read.row)
        png_error(png, "not enough memory for a row");
    if (!AllocateGreyImage((long)width, (long)height, maxPixels, image, why))
        png_longjmp(png, 1);
    read.counting = true;
    ReadRows(png, interlaced, paletted ? &palette : NULL, image, read.row);
    png_read_end(png, NULL);
    png_destroy_read_struct(&png, &info, NULL);
    std::free(read.row);
    return 1;
}
