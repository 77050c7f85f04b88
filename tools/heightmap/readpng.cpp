// PNG pictures through libpng: every colour type and depth expanded to 8-bit
// RGBA (16-bit samples scaled, not cut), read a row at a time, interlaced
// pictures pass by pass straight into place, so that only one row is held
// besides the grey result. A bad checksum, a broken compressed stream or an
// early end is libpng's error and a refusal; so is a stream without its end.
#include <png.h>

#include <csetjmp>
#include <cstdlib>

#include "imageread.h"

// What the error handler needs and the jump back must not lose.
struct PngRead {
    char *why;
    uint8_t *volatile row;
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
    FILE *file = (FILE *)png_get_io_ptr(png);
    if (std::fread(data, 1, length, file) != length) {
        PngRead *read = (PngRead *)png_get_error_ptr(png);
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

// The transformations to 8-bit RGBA, whatever the picture's type.
static void ExpandToRgba(png_structp png)
{
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
}

static void ReadRows(png_structp png, bool interlaced, GreyImage *image, uint8_t *row)
{
    int w = image->width, h = image->height;
    if (!interlaced) {
        for (int y = 0; y < h; y++) {
            png_read_row(png, row, NULL);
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
    PngRead read = {why, NULL};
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
    png_set_read_fn(png, file, ReadPngBytes);
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    // Checked before libpng sets up anything the size decides.
    if (!CheckImageSize((long)width, (long)height, maxPixels, why))
        png_longjmp(png, 1);
    ExpandToRgba(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != (size_t)width * 4)
        png_error(png, "it does not expand to 8-bit RGBA");
    read.row = (uint8_t *)std::malloc((size_t)width * 4);
    if (!read.row)
        png_error(png, "not enough memory for a row");
    if (!AllocateGreyImage((long)width, (long)height, maxPixels, image, why))
        png_longjmp(png, 1);
    ReadRows(png, interlaced, image, read.row);
    png_read_end(png, NULL);
    png_destroy_read_struct(&png, &info, NULL);
    std::free(read.row);
    return 1;
}
