// JPEG pictures through libjpeg(-turbo), decoded to RGBA a row at a time
// (CMYK and YCCK ones as browsers show them), at a reduced scale when a
// large one needs no more, and turned upright by their EXIF orientation.
// libjpeg pads a stream that ends early with grey and goes on, and skips
// over corrupt data, telling of either only in a warning: here every such
// warning is a refusal. Its memory is capped, beyond what a progressive
// picture's coefficients take (it holds them all), and so is the number of
// scans it may take. Of the
// APP1 markers only the first Exif one is kept, in a buffer of its own: the
// others are skipped unread, however many there are.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
// jerror.h's message codes, for the warnings that are not about the data.
#include <jerror.h>

#include "imagereaders.h"

// A marker segment holds at most this much after its length.
static const size_t MARKER_MAX_DATA = 0xFFFF - 2;
static const uint8_t EXIF_HEADER[6] = {'E', 'x', 'i', 'f', 0, 0};
// libjpeg-turbo decodes at n / 8 of the size, n from 1 to 8.
static const int SCALE_EIGHTHS = 8;

struct JpegRead {
    jpeg_error_mgr errors;  // first: libjpeg hands back a pointer to it
    jpeg_progress_mgr progress;
    jmp_buf jump;
    char *why;
    uint8_t *volatile row;
    uint8_t exif[MARKER_MAX_DATA];  // the first Exif APP1's data, header and all
    size_t exifLength;              // 0 until one is found
};

static void JpegFail(j_common_ptr cinfo)
{
    JpegRead *read = (JpegRead *)cinfo->err;
    int code = cinfo->err->msg_code;
    char message[JMSG_LENGTH_MAX];
    cinfo->err->format_message(cinfo, message);
    // Past the memory cap libjpeg would want a temporary file instead.
    if (code == JERR_NO_BACKING_STORE || code == JERR_OUT_OF_MEMORY)
        Refuse(read->why, "decoding it would take more than %ld MB",
               cinfo->mem->max_memory_to_use >> 20);
    else if (code == JERR_SOF_UNSUPPORTED || code == JERR_ARITH_NOTIMPL)
        Refuse(read->why, "it is a kind of JPEG that libjpeg-turbo cannot decode (%s)", message);
    else
        Refuse(read->why, "its JPEG data is damaged (%s)", message);
    std::longjmp(read->jump, 1);
}

// Level -1 is a warning; the others are traces. An unknown JFIF revision
// or Adobe transform says nothing about the pixels.
static void JpegMessage(j_common_ptr cinfo, int level)
{
    int code = cinfo->err->msg_code;
    if (level < 0 && code != JWRN_JFIF_MAJOR && code != JWRN_ADOBE_XFORM)
        JpegFail(cinfo);
}

static void JpegProgress(j_common_ptr cinfo)
{
    j_decompress_ptr d = (j_decompress_ptr)cinfo;
    if (d->input_scan_number > JPEG_MAX_SCANS) {
        JpegRead *read = (JpegRead *)cinfo->err;
        Refuse(read->why, "it has more than %d scans", JPEG_MAX_SCANS);
        std::longjmp(read->jump, 1);
    }
}

static unsigned ExifWord(const uint8_t *p, bool little)
{
    return little ? p[0] | (unsigned)p[1] << 8 : (unsigned)p[0] << 8 | p[1];
}

static uint32_t ExifLong(const uint8_t *p, bool little)
{
    return little ? ExifWord(p, true) | (uint32_t)ExifWord(p + 2, true) << 16
                  : (uint32_t)ExifWord(p, false) << 16 | ExifWord(p + 2, false);
}

// The next byte of the stream; a stream that ends here is refused.
static unsigned NextByte(j_decompress_ptr cinfo)
{
    jpeg_source_mgr *src = cinfo->src;
    if (src->bytes_in_buffer == 0 && !src->fill_input_buffer(cinfo)) {
        JpegRead *read = (JpegRead *)cinfo->err;
        Refuse(read->why, "its JPEG data ends early");
        std::longjmp(read->jump, 1);
    }
    src->bytes_in_buffer--;
    return *src->next_input_byte++;
}

// Moves count bytes of the stream into to.
static void TakeBytes(j_decompress_ptr cinfo, uint8_t *to, size_t count)
{
    jpeg_source_mgr *src = cinfo->src;
    while (count > 0) {
        if (src->bytes_in_buffer == 0) {
            *to++ = (uint8_t)NextByte(cinfo);
            count--;
            continue;
        }
        size_t n = src->bytes_in_buffer < count ? src->bytes_in_buffer : count;
        std::memcpy(to, src->next_input_byte, n);
        src->next_input_byte += n;
        src->bytes_in_buffer -= n;
        to += n;
        count -= n;
    }
}

// libjpeg's reader of APP1 segments: the first that starts as Exif data is
// kept whole in read->exif; every other one is skipped.
static boolean ReadApp1(j_decompress_ptr cinfo)
{
    JpegRead *read = (JpegRead *)cinfo->err;
    unsigned high = NextByte(cinfo);
    long length = (long)(high << 8 | NextByte(cinfo)) - 2;
    if (length < 0) {
        Refuse(read->why, "its JPEG data is damaged (an APP1 marker's length is %ld)", length + 2);
        std::longjmp(read->jump, 1);
    }
    size_t taken = 0;
    if (read->exifLength == 0 && (size_t)length >= sizeof EXIF_HEADER) {
        taken = sizeof EXIF_HEADER;
        TakeBytes(cinfo, read->exif, taken);
        if (std::memcmp(read->exif, EXIF_HEADER, taken) == 0) {
            TakeBytes(cinfo, read->exif + taken, (size_t)length - taken);
            read->exifLength = (size_t)length;
            taken = (size_t)length;
        }
    }
    if ((long)taken < length)
        cinfo->src->skip_input_data(cinfo, length - (long)taken);
    return TRUE;
}

// The EXIF orientation (1 to 8) in the picture's Exif data (length bytes,
// header and all), read from its first directory; 1, upright, where there is
// none or anything about it is out of place: a damaged EXIF block never
// stops the picture being read.
static int ExifOrientation(const uint8_t *data, size_t length)
{
    static const unsigned ORIENTATION_TAG = 0x0112, SHORT_TYPE = 3;
    if (length < sizeof EXIF_HEADER + 8)
        return 1;
    const uint8_t *tiff = data + sizeof EXIF_HEADER;
    size_t n = length - sizeof EXIF_HEADER;
    bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if ((!little && (tiff[0] != 'M' || tiff[1] != 'M')) || ExifWord(tiff + 2, little) != 42)
        return 1;
    size_t ifd = ExifLong(tiff + 4, little);
    if (ifd > n || n - ifd < 2)
        return 1;
    size_t entries = ExifWord(tiff + ifd, little);
    for (size_t i = 0; i < entries; i++) {
        size_t at = ifd + 2 + 12 * i;
        if (at > n || n - at < 12)
            return 1;
        if (ExifWord(tiff + at, little) != ORIENTATION_TAG)
            continue;
        unsigned v = ExifWord(tiff + at + 8, little);
        bool one =
            ExifWord(tiff + at + 2, little) == SHORT_TYPE && ExifLong(tiff + at + 4, little) == 1;
        return one && v >= 1 && v <= 8 ? (int)v : 1;
    }
    return 1;
}

// Whether a width x height picture leaves what resizing it onto target needs:
// covering the frame takes both sides at least the frame's; fitting into it,
// one (the one that meets the frame's edge).
static bool LeavesEnough(long width, long height, const DecodeTarget *target)
{
    bool wide = width >= target->width, high = height >= target->height;
    return target->fit ? wide || high : wide && high;
}

// Sets the decoder's scale: a picture at least twice the target each way
// (upright, as orientation has it) is decoded at the smallest n / 8 of its
// size that still leaves enough; any other, whole.
static void ChooseScale(j_decompress_ptr cinfo, const DecodeTarget *target, int orientation)
{
    bool across = orientation >= 5;
    long w = (long)cinfo->image_width, h = (long)cinfo->image_height;
    long uprightW = across ? h : w, uprightH = across ? w : h;
    cinfo->scale_num = SCALE_EIGHTHS;
    cinfo->scale_denom = SCALE_EIGHTHS;
    if (!target || uprightW < 2L * target->width || uprightH < 2L * target->height)
        return;
    for (int n = 1; n < SCALE_EIGHTHS; n++) {
        cinfo->scale_num = (unsigned)n;
        jpeg_calc_output_dimensions(cinfo);
        long ow = (long)cinfo->output_width, oh = (long)cinfo->output_height;
        if (LeavesEnough(across ? oh : ow, across ? ow : oh, target))
            return;
    }
    cinfo->scale_num = SCALE_EIGHTHS;
}

// What the decoder's buffer of every coefficient takes, as libjpeg sizes it
// (whole MCUs); a progressive picture needs it, and so does one whose
// components come in scans of their own.
static long CoefficientBytes(j_decompress_ptr cinfo)
{
    long bytes = 0;
    for (int c = 0; c < cinfo->num_components; c++) {
        const jpeg_component_info *comp = &cinfo->comp_info[c];
        long h = comp->h_samp_factor, v = comp->v_samp_factor;
        long across = ((long)comp->width_in_blocks + h - 1) / h * h;
        long down = ((long)comp->height_in_blocks + v - 1) / v * v;
        bytes += across * down * (long)sizeof(JBLOCK);
    }
    return bytes;
}

// A CMYK row turned RGBA in place. The inks are stored as Adobe's programs
// write them, inverted (255 is no ink), and shown as browsers show them:
// each colour is its ink's value times black's, over 255.
static void InksToRgba(uint8_t *row, long width)
{
    for (long x = 0; x < width; x++) {
        uint8_t *p = row + 4 * x;
        unsigned k = p[3];
        for (int c = 0; c < 3; c++)
            p[c] = (uint8_t)((p[c] * k + 127) / 255);
        p[3] = 255;
    }
}

static int DecodeJpeg(j_decompress_ptr cinfo, JpegRead *read, long maxPixels,
                      const DecodeTarget *target, GreyImage *image, int *orientation)
{
    jpeg_stdio_src(cinfo, (FILE *)cinfo->client_data);
    jpeg_read_header(cinfo, TRUE);
    *orientation = ExifOrientation(read->exif, read->exifLength);
    if (!CheckImageSize((long)cinfo->image_width, (long)cinfo->image_height, maxPixels, read->why))
        return 0;
    // libjpeg turns YCCK into CMYK; either comes out four bytes a pixel.
    bool inks = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    cinfo->out_color_space = inks ? JCS_CMYK : JCS_EXT_RGBA;
    if (cinfo->num_components > JPEG_MAX_COMPONENTS)
        return Refuse(read->why, "it has %d colour components, more than %d", cinfo->num_components,
                      JPEG_MAX_COMPONENTS);
    cinfo->mem->max_memory_to_use = JPEG_MAX_MEMORY + CoefficientBytes(cinfo);
    ChooseScale(cinfo, target, *orientation);
    jpeg_start_decompress(cinfo);
    long width = (long)cinfo->output_width, height = (long)cinfo->output_height;
    read->row = (uint8_t *)std::malloc((size_t)width * 4);
    if (!read->row)
        return Refuse(read->why, "there is not enough memory for a row");
    if (!AllocateGreyImage(width, height, maxPixels, image, read->why))
        return 0;
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW rows[1] = {read->row};
        long y = (long)cinfo->output_scanline;
        if (jpeg_read_scanlines(cinfo, rows, 1) != 1)
            return Refuse(read->why, "its JPEG data ends early");
        if (inks)
            InksToRgba(read->row, width);
        RgbaToGrey(read->row, width, image->grey + y * width);
    }
    jpeg_finish_decompress(cinfo);
    return 1;
}

// Turns the decoded picture upright: orientation says how it was stored
// (2 mirrored, 3 upside down, 4 mirrored upside down, 5 transposed, 6 turned
// a quarter anticlockwise, 7 transposed the other way, 8 turned a quarter
// clockwise), and each pixel of the upright picture is taken from there.
static int Orient(GreyImage *image, int orientation, long maxPixels, char *why)
{
    if (orientation == 1)
        return 1;
    long w = image->width, h = image->height;
    bool across = orientation >= 5;  // the sides swap
    GreyImage upright;
    if (!AllocateGreyImage(across ? h : w, across ? w : h, maxPixels, &upright, why))
        return 0;
    // Each orientation as the stored picture's axes swapped, then its
    // columns and its rows read backwards.
    static const bool FLIP_X[9] = {false, false, true, true, false, false, false, true, true};
    static const bool FLIP_Y[9] = {false, false, false, true, true, false, true, true, false};
    long uw = upright.width, uh = upright.height;
    for (long y = 0; y < uh; y++) {
        for (long x = 0; x < uw; x++) {
            long sx = across ? y : x, sy = across ? x : y;
            sx = FLIP_X[orientation] ? w - 1 - sx : sx;
            sy = FLIP_Y[orientation] ? h - 1 - sy : sy;
            upright.grey[y * uw + x] = image->grey[sy * w + sx];
        }
    }
    FreeGreyImage(image);
    *image = upright;
    return 1;
}

int ReadJpegImage(FILE *file, long maxPixels, const DecodeTarget *target, GreyImage *image,
                  char *why)
{
    // Static: libjpeg changes both after setjmp, and a local so changed is
    // indeterminate once longjmp has come back.
    static JpegRead read;
    static jpeg_decompress_struct cinfo;
    read.why = why;
    read.row = NULL;
    read.exifLength = 0;
    cinfo.err = jpeg_std_error(&read.errors);
    read.errors.error_exit = JpegFail;
    read.errors.emit_message = JpegMessage;
    if (setjmp(read.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::free(read.row);
        return 0;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_set_marker_processor(&cinfo, JPEG_APP0 + 1, ReadApp1);
    cinfo.client_data = file;
    cinfo.mem->max_memory_to_use = JPEG_MAX_MEMORY;
    read.progress.progress_monitor = JpegProgress;
    cinfo.progress = &read.progress;
    int orientation = 1;
    int decoded = DecodeJpeg(&cinfo, &read, maxPixels, target, image, &orientation);
    // The decoder's memory goes before a turned copy is made.
    jpeg_destroy_decompress(&cinfo);
    std::free(read.row);
    return decoded && Orient(image, orientation, maxPixels, why);
}
