// qev_heightmap on large JPEGs, which it decodes at a reduced DCT scale when
// they are at least twice the frame each way: the scale chosen is the
// smallest that still leaves what filling or fitting the frame needs, with
// the sides as the EXIF orientation turns them; the heights are those of
// the picture decoded at that scale and converted as any other.
#include <gtest/gtest.h>

#include <jpeglib.h>

#include "heightconvert.h"
#include "imagefixtures.h"
#include "toolrun.h"

namespace {

class JpegScale : public ToolInScratchFolder {};

// A stored picture's greys: smooth, and different in each corner, so that a
// wrong turn shows.
Bytes Stored(int width, int height)
{
    Bytes g((size_t)width * height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            g[(size_t)y * width + x] = (uint8_t)(x * 180L / width + y * 70L / height);
    return g;
}

// The picture in jpeg as libjpeg-turbo decodes it in grey at eighths / 8 of
// its size.
Bytes DecodeAt(const Bytes &jpeg, int eighths, int *width, int *height)
{
    jpeg_decompress_struct d;
    jpeg_error_mgr errors;
    d.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), (unsigned long)jpeg.size());
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_GRAYSCALE;
    d.scale_num = (unsigned)eighths;
    d.scale_denom = 8;
    jpeg_start_decompress(&d);
    *width = (int)d.output_width;
    *height = (int)d.output_height;
    Bytes g((size_t)*width * *height);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = &g[(size_t)d.output_scanline * *width];
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return g;
}

// The stored picture (w x h) turned upright by orientation 1, 6 or 8; w and
// h become the upright sides.
Bytes Upright(const Bytes &stored, int orientation, int *w, int *h)
{
    if (orientation == 1)
        return stored;
    int sw = *w, sh = *h;
    Bytes up(stored.size());
    for (int sy = 0; sy < sh; sy++) {
        for (int sx = 0; sx < sw; sx++) {
            // 6: the stored top row is the upright right column; 8: the left
            // column, read upwards.
            int ux = orientation == 6 ? sh - 1 - sy : sy;
            int uy = orientation == 6 ? sx : sw - 1 - sx;
            up[(size_t)uy * sh + ux] = stored[(size_t)sy * sw + sx];
        }
    }
    *w = sh;
    *h = sw;
    return up;
}

TEST_F(JpegScale, LargeJpegsAreDecodedAtTheSmallestScaleThatLeavesEnough)
{
    struct Case {
        int width, height;  // as stored
        int orientation;
        bool fit;
        int eighths;  // the scale it is to be decoded at
    } cases[] = {
        {1599, 1200, 1, false, 8},  // not twice the frame's width
        {1600, 1199, 1, false, 8},  // nor its height
        {1600, 1200, 1, false, 4},  // 800 x 600, the frame itself
        {2400, 1800, 1, false, 3},  // 900 x 675; 2 / 8 would leave 600 x 450
        {1200, 1600, 6, false, 4},  // upright 1600 x 1200
        {1200, 1600, 1, false, 8},  // upright 1200 wide
        {6000, 8000, 1, false, 2},  // 750 x 1000 would not cover the frame's width
        {6000, 8000, 1, true, 1},   // but fits it, 1000 rows over the frame's 600
        {8000, 6000, 8, false, 2},  // upright 6000 x 8000
        {8000, 6000, 1, false, 1},  // 1000 x 750
        {8000, 6000, 6, true, 1},   // upright 750 x 1000, fitted
    };
    std::string made;
    Bytes jpeg;
    for (const Case &c : cases) {
        std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + "-o" +
                           std::to_string(c.orientation) + ".jpg";
        if (name != made) {
            Bytes exif = c.orientation == 1 ? Bytes() : ExifBlock(c.orientation, true);
            jpeg = JpegFile(c.width, c.height, 1, Stored(c.width, c.height), false, 90, {}, exif);
            WriteBytes(In("photo.jpg"), jpeg);
            made = name;
        }
        std::string what = name + (c.fit ? " --fit" : "");
        int w = 0, h = 0;
        Bytes decoded = DecodeAt(jpeg, c.eighths, &w, &h);
        Bytes upright = Upright(decoded, c.orientation, &w, &h);
        ConvertOptions options;
        DefaultConvertOptions(&options);
        options.scale = c.fit ? SCALE_FIT : SCALE_FILL;
        Bytes expected((size_t)W * H);
        ASSERT_TRUE(ConvertToHeights(upright.data(), w, h, &options, expected.data()));
        Bytes got = Convert(In("photo.jpg"), c.fit ? Args{"--fit"} : Args{});
        EXPECT_TRUE(got == expected) << what << ": not as decoded at " << c.eighths << " / 8";
    }
}

// Decoding at a scale skips no check: a large JPEG cut short is refused, and
// so is one over the size limit, from its header.
TEST_F(JpegScale, LargeJpegsAreStillCheckedWhole)
{
    Bytes jpeg = JpegFile(3200, 2400, 1, Stored(3200, 2400), false, 90);
    WriteBytes(In("cut.jpg"), Cut(jpeg, jpeg.size() * 3 / 4));
    ToolRun run = Run({"convert", In("cut.jpg"), In("out.pcx")});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("its JPEG data is damaged"), std::string::npos) << run.output;
    Bytes wide = JpegFile(16400, 8, 1, Bytes((size_t)16400 * 8, 100), false, 90);
    WriteBytes(In("wide.jpg"), wide);
    run = Run({"convert", In("wide.jpg"), In("out.pcx")});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("more than 16384 a side"), std::string::npos) << run.output;
    EXPECT_EQ(Files(), Args({"cut.jpg", "wide.jpg"}));
}

}  // namespace
