// JPEG pictures through libjpeg(-turbo), decoded to RGBA a row at a time.
// libjpeg pads a stream that ends early with grey and goes on, and skips
// over corrupt data, telling of either only in a warning: here every such
// warning is a refusal. Its memory is capped (a progressive picture holds
// all its coefficients) and so is the number of scans it may take.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
// jerror.h's message codes, for the warnings that are not about the data.
#include <jerror.h>

#include "imageread.h"

struct JpegRead {
    jpeg_error_mgr errors;  // first: libjpeg hands back a pointer to it
    jpeg_progress_mgr progress;
    jmp_buf jump;
    char *why;
    uint8_t *volatile row;
};

static void JpegFail(j_common_ptr cinfo)
{
    JpegRead *read = (JpegRead *)cinfo->err;
    int code = cinfo->err->msg_code;
    char message[JMSG_LENGTH_MAX];
    cinfo->err->format_message(cinfo, message);
    // Past the memory cap libjpeg would want a temporary file instead.
    if (code == JERR_NO_BACKING_STORE || code == JERR_OUT_OF_MEMORY)
        Refuse(read->why, "decoding it would take more than %ld MB", JPEG_MAX_MEMORY >> 20);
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

static int DecodeJpeg(j_decompress_ptr cinfo, JpegRead *read, long maxPixels, GreyImage *image)
{
    jpeg_stdio_src(cinfo, (FILE *)cinfo->client_data);
    jpeg_read_header(cinfo, TRUE);
    if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK)
        return Refuse(read->why, "it is a CMYK JPEG; only grey and colour (RGB) JPEGs are read");
    if (!CheckImageSize((long)cinfo->image_width, (long)cinfo->image_height, maxPixels, read->why))
        return 0;
    cinfo->out_color_space = JCS_EXT_RGBA;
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
        RgbaToGrey(read->row, width, image->grey + y * width);
    }
    jpeg_finish_decompress(cinfo);
    return 1;
}

int ReadJpegImage(FILE *file, long maxPixels, GreyImage *image, char *why)
{
    // Static: libjpeg changes both after setjmp, and a local so changed is
    // indeterminate once longjmp has come back.
    static JpegRead read;
    static jpeg_decompress_struct cinfo;
    read.why = why;
    read.row = NULL;
    cinfo.err = jpeg_std_error(&read.errors);
    read.errors.error_exit = JpegFail;
    read.errors.emit_message = JpegMessage;
    if (setjmp(read.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::free(read.row);
        return 0;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.client_data = file;
    cinfo.mem->max_memory_to_use = JPEG_MAX_MEMORY;
    read.progress.progress_monitor = JpegProgress;
    cinfo.progress = &read.progress;
    int decoded = DecodeJpeg(&cinfo, &read, maxPixels, image);
    jpeg_destroy_decompress(&cinfo);
    std::free(read.row);
    return decoded;
}
