// qev_heightmap against the files a hostile or careless user hands it:
// crafted and damaged images are refused with the reason, from their header
// where it already says too much, in bounded memory and leaving no file;
// deep and odd formats convert to the right heights. Its output side is
// output_file_test.cpp's.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "heightfile.h"
#include "imagefixtures.h"
#include "imageread.h"
#include "imagereaders.h"
#include "pcxstream.h"
#include "toolrun.h"

#include <webp/decode.h>

namespace {

class ImageInput : public ToolInScratchFolder {};

Samples Ramp(int width, int height, int channels, const std::function<uint16_t(int, int, int)> &f)
{
    Samples s((size_t)width * height * channels);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            for (int c = 0; c < channels; c++)
                s[((size_t)y * width + x) * channels + c] = f(x, y, c);
    return s;
}

// 24-bit BMP rows, bottom-up, padded to four bytes, all of one grey.
Bytes BmpRows(int width, int height, int bytesPerPixel, uint8_t value)
{
    size_t row = ((size_t)width * bytesPerPixel + 3) / 4 * 4;
    return Bytes(row * height, value);
}

// A file for each way in which an image can be hostile or damaged.
std::vector<Refusal> Refusals()
{
    Bytes png =
        PngFile(64, 48, PNG_COLOR_TYPE_RGB, 8, false,
                Ramp(64, 48, 3, [](int x, int y, int c) { return (x * 3 + y * 5 + c) & 0xFF; }));
    Bytes noise(64 * 48);
    for (size_t i = 0; i < noise.size(); i++)
        noise[i] = (uint8_t)(i * 7919 % 251);
    // Mostly entropy-coded data: the tables take the first few hundred bytes.
    Bytes jpeg = JpegFile(64, 48, 1, noise, false);
    GifSpec gif = {64, 48, {0, 85, 170, 255}, 0, 0, 64, 48, false, -1, Bytes(64 * 48, 2)};
    Bytes bmp = BmpFile({64, 48, 24, 0, 40, {}, BmpRows(64, 48, 3, 0x40), 0});
    Bytes hugeBmp = BmpFile({23000, 23000, 24, 0, 40, {}, {}, 0});
    // A 16000 x 1 PNG that says it is 16000 x 16000.
    Bytes png16k = PngFile(16000, 1, PNG_COLOR_TYPE_GRAY, 1, false, Samples(16000, 0));
    png16k[16 + 4 + 2] = 16000 >> 8;  // IHDR height, big-endian, after the width
    png16k[16 + 4 + 3] = 16000 & 0xFF;
    uint32_t crc = (uint32_t)crc32(0, &png16k[12], 17);
    for (int i = 0; i < 4; i++)
        png16k[29 + i] = (uint8_t)(crc >> (24 - 8 * i));
    Bytes manyScans = JpegFile(16, 16, 1, Bytes(256, 0x30), false, 95, ManyScans());
    // An end-of-image marker in the middle of the entropy-coded data.
    Bytes corruptJpeg = jpeg;
    corruptJpeg[jpeg.size() * 3 / 4] = 0xFF;
    corruptJpeg[jpeg.size() * 3 / 4 + 1] = 0xD9;
    Bytes badPalette = BmpFile({4, 1, 8, 0, 40, {0, 0, 0, 0, 255, 255, 255, 0}, {0, 1, 5, 0}, 2});
    Bytes tga(18, 0);
    tga[2] = 2;  // truecolour
    PutLe(&tga, 12, 23000, 2);
    PutLe(&tga, 14, 23000, 2);
    tga[16] = 24;
    GifSpec beyond = gif;
    beyond.left = 10;
    Bytes colours(768, 0x80);
    Bytes pcx = PcxFile(64, 48, 1, noise, colours);
    Bytes rgbPcx = PcxFile(64, 48, 3, Bytes(64 * 48 * 3, 0x55), {});
    Bytes twoColours = PngChunkBytes("PLTE", {0, 0, 0, 255, 255, 255});
    Bytes pastPalette = RawPng(4, 1, PNG_COLOR_TYPE_PALETTE, {twoColours}, {0, 0, 1, 5, 0});
    Bytes lossless = jpeg;  // its start of frame said to be a lossless one's
    for (size_t i = 0; i + 1 < lossless.size(); i++)
        if (lossless[i] == 0xFF && lossless[i + 1] == 0xC0) {
            lossless[i + 1] = 0xC3;
            break;
        }
    // A stream three lines short that still ends with its palette, and a
    // small picture that is only a palette: the palette is not pixels.
    Bytes threeShort = PcxFile(64, 45, 1, noise, colours);
    PcxHeader tall = GreyPcxHeader(64, 48);
    FillPcxHeader(&tall, threeShort.data());
    Bytes paletteOnly = Cut(PcxFile(16, 16, 1, Bytes(256, 1), {}), 128);
    paletteOnly.push_back(PCX_PALETTE_MARK);
    paletteOnly.insert(paletteOnly.end(), colours.begin(), colours.end());
    // More empty runs (C0 00) after the header than the reader allows.
    Bytes emptyRuns = Cut(pcx, PCX_HEADER_SIZE);
    for (long i = 0; i < PCX_MOST_EMPTY_RUN_BYTES / 2 + 1; i++)
        emptyRuns.insert(emptyRuns.end(), {0xC0, 0x00});
    emptyRuns.insert(emptyRuns.end(), pcx.begin() + PCX_HEADER_SIZE, pcx.end());
    // One pixel behind a header that says 23000 x 23000.
    Bytes hugePcx = PcxFile(1, 1, 1, {0}, colours);
    PcxHeader huge = GreyPcxHeader(23000, 23000);
    FillPcxHeader(&huge, hugePcx.data());
    Bytes noiseRgba(64 * 48 * 4, 0xFF);
    for (size_t i = 0; i < noiseRgba.size(); i++)
        if (i % 4 != 3)
            noiseRgba[i] = noise[i / 4 * 3 % noise.size()] ^ (uint8_t)(i * 13);
    Bytes webp = WebpFile(64, 48, noiseRgba, true);
    // A lossless picture's own header (after "VP8L" and its chunk's size)
    // said to be 16000 x 16000: 14 bits each for width - 1 and height - 1.
    Bytes hugeWebp = webp;
    uint32_t sides = (16000 - 1) | (uint32_t)(16000 - 1) << 14 | (uint32_t)hugeWebp[24] << 24;
    PutLe(&hugeWebp, 21, sides, 4);
    // A RIFF header that says the file goes on to 4 GB.
    Bytes longWebp = webp;
    PutLe(&longWebp, 4, 0xFFFFFFF0u, 4);
    // One whose size, padded and with the RIFF header, passes 4 GB.
    Bytes wrappingWebp = webp;
    PutLe(&wrappingWebp, 4, 0xFFFFFFF7u, 4);
    Bytes damagedWebp = webp;
    for (size_t i = 40; i < 60; i++)
        damagedWebp[i] = 0xFF;
    return {
        {"empty.png", {}, "the file is empty"},
        {"cut.webp", Cut(webp, webp.size() / 2), "WebP data ends early"},
        {"huge.webp", hugeWebp, "more than 64000000 in all"},
        {"long.webp", longWebp, "more than a 64 x 48 picture can"},
        {"wrapping.webp", wrappingWebp, "WebP headers are damaged"},
        {"damaged.webp", damagedWebp, "WebP data is damaged"},
        {"animated.webp", AnimatedWebpFile(16, 16, {0, 90, 200}, 40),
         "it is an animated WebP; only still pictures are read"},
        {"headless.webp",
         Joined(Text("RIFF"), Joined({24, 0, 0, 0}, Joined(Text("WEBP"), Bytes(24, 0)))),
         "WebP headers are damaged"},
        {"radiance.hdr", Text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 23000 +X 230"),
         NOT_AN_IMAGE},
        {"photoshop.psd", Joined(Text("8BPS"), Bytes{0, 1,    0,    0, 0, 0,    0,    0, 0, 3, 0,
                                                     0, 0x59, 0xD8, 0, 0, 0x59, 0xD8, 0, 8, 0, 3}),
         NOT_AN_IMAGE},
        {"huge.tga", tga, NOT_AN_IMAGE},
        {"huge.bmp", hugeBmp, "more than 16384 a side"},
        {"huge.pgm", Text("P5 23000 23000 255\n"), "more than 16384 a side"},
        {"huge.png", png16k, "more than 64000000 in all"},
        {"wrapping.pgm", Text("P5 4294967297 1 255\n\x01"), "PGM header is damaged"},
        {"maxval0.pgm", Joined(Text("P5 2 2 0\n"), Bytes(4, 0)), "maxval is 0"},
        {"cut.pgm", Cut(PgmFile(10, 10, 255, Samples(100, 7)), 40), "ends after"},
        {"cut16.pgm", Cut(PgmFile(10, 10, 65535, Samples(100, 7)), 150), "ends after"},
        {"above.pgm", PgmFile(2, 1, 15, {15, 16}), "above its maxval"},
        {"cut.bmp", Cut(bmp, bmp.size() / 2), "ends after"},
        {"rle.bmp", BmpFile({4, 1, 8, 1, 40, Bytes(1024, 0), {}, 0}), "compression"},
        {"palette.bmp", badPalette, "refers to colour 5"},
        {"cut.png", Cut(png, png.size() / 2), "PNG data ends early"},
        {"checksum.png", PngWithBadIdat(png, false), "CRC error"},
        {"stream.png", PngWithBadIdat(png, true), "PNG data is damaged"},
        {"noend.png", Cut(png, PngChunk(png, "IEND")), "PNG data ends early"},
        {"cut.jpg", Cut(jpeg, jpeg.size() * 2 / 3), "JPEG data is damaged"},
        {"corrupt.jpg", corruptJpeg, "JPEG data is damaged"},
        {"scans.jpg", manyScans, "more than 100 scans"},
        {"cut.gif", Cut(GifFile(gif), GifFile(gif).size() / 2), "GIF data ends early"},
        {"beyond.gif", GifFile(beyond), "does not lie within"},
        {"pastpalette.png", pastPalette, "refers to colour 5 of its 2-colour palette"},
        {"lossless.jpg", lossless, "a kind of JPEG that libjpeg-turbo cannot decode"},
        {"digits.pgm", Text("P2 1 1 255 1234567890\n"), "ends or is not a number"},
        {"trailing.png", RawPng(1, 1, PNG_COLOR_TYPE_GRAY, {}, {0, 7}, 400u << 20),
         "goes on far past what the picture needs"},
        {"cut.pcx", Cut(pcx, 600), "pixel data ends early"},
        {"cut24.pcx", Cut(rgbPcx, rgbPcx.size() - 1), "pixel data ends early"},
        {"nopalette.pcx", Cut(pcx, pcx.size() - 769), "palette is missing"},
        {"threeshort.pcx", threeShort, "pixel data ends early, at line 46 of 48"},
        {"paletteonly.pcx", paletteOnly, "pixel data ends early, at line 1 of 16"},
        {"old.pcx", PcxFile(64, 48, 1, noise, colours, 0, 8, 3), "has no 256-colour palette"},
        {"16colour.pcx", PcxFile(64, 48, 1, Bytes(64 * 48, 1), {}, 32, 4), "of 4 bits"},
        {"4plane.pcx", PcxFile(64, 48, 4, Bytes(64 * 48 * 4, 1), {}), "4 plane(s)"},
        {"short.pcx", PcxFile(64, 48, 1, noise, colours, 60), "lines are 60 bytes for 64"},
        {"huge.pcx", hugePcx, "more than 16384 a side"},
        {"emptyruns.pcx", emptyRuns, "holds more than 4096 bytes of empty runs, by line 1"},
    };
}

TEST_F(ImageInput, HostileAndDamagedImagesAreRefusedWithTheReason)
{
    ExpectRefused(Refusals());
}

// The grey of a PGM sample of maxval m: round(v * 255 / m).
int Scaled(int v, int maxval)
{
    return (v * 255 + maxval / 2) / maxval;
}

// PGM as the format is written: a comment wherever white space may stand
// (straight after the magic, after maxval before the raster, between plain
// samples) and numbers with any number of leading zeros.
TEST_F(ImageInput, PgmCommentsAndLeadingZerosReadAsTheFormatHasThem)
{
    Bytes raster = {0, 85, 170, 255};
    WriteBytes(In("plain.pgm"), Joined(Text("P5\n2 2\n255\n"), raster));
    Bytes expected = Convert(In("plain.pgm"), {"--no-band"});
    struct Case {
        const char *name;
        Bytes file;
    } cases[] = {
        {"magic.pgm", Text("P2#made by hand\n2 2\n255\n0 85 170 255\n")},
        {"maxval.pgm", Joined(Text("P5\n2 2\n255#raster next\n"), raster)},
        {"samples.pgm", Text("P2\n2 2\n255\n0 # one\n85 170\n#two\n255\n")},
        {"zeros.pgm", Text("P2\n000000000000002 0000000000002\n00000000000255\n0 085 0170 "
                           "00000000000255\n")},
    };
    for (const Case &c : cases) {
        WriteBytes(In(c.name), c.file);
        EXPECT_EQ(Convert(In(c.name), {"--no-band"}), expected) << c.name;
    }
}

// What libpng would decompress besides the picture costs nothing: text
// chunks before the picture (a hundred, each unpacking to 8 MB) are skipped
// unread, and a little data after the last row is read and let be; within
// the tool's memory bound.
TEST_F(ImageInput, PngChunksAroundThePictureCostNothing)
{
    std::vector<Bytes> texts(100, CompressedText(8u << 20));
    struct Case {
        const char *name;
        Bytes file;
    } cases[] = {
        {"texts.png", RawPng(1, 1, PNG_COLOR_TYPE_GRAY, texts, {0, 200})},
        {"tail.png", RawPng(1, 1, PNG_COLOR_TYPE_GRAY, {}, {0, 200}, 10u << 20)},
    };
    for (const Case &c : cases) {
        WriteBytes(In(c.name), c.file);
        Bytes h = Convert(In(c.name), {"--no-band"});
        ASSERT_EQ(h.size(), (size_t)W * H) << c.name;
        EXPECT_EQ(h[0], 200) << c.name;
    }
}

// Deep and odd pictures of the frame's size, so that no scaling blurs what
// each value becomes.
TEST_F(ImageInput, DeepAndOddFormatsConvertToTheRightHeights)
{
    Samples deep =
        Ramp(W, H, 1, [](int x, int y, int) { return (uint16_t)((x * 82 + y * 3) & 0xFFFF); });
    deep[0] = 0x8000;
    Samples four = Ramp(W, H, 1, [](int x, int, int) { return (uint16_t)(x % 16); });
    Samples colour = Ramp(W, H, 3, [](int x, int y, int c) {
        return (uint16_t)(c == 0 ? x & 0xFF : c == 1 ? y & 0xFF : (x + y) & 0xFF);
    });
    Bytes colourGrey((size_t)W * H);
    for (size_t i = 0; i < colourGrey.size(); i++)
        colourGrey[i] = (uint8_t)((77 * colour[3 * i] + 150 * colour[3 * i + 1] +
                                   29 * colour[3 * i + 2] + 128) >>
                                  8);
    Bytes deepGrey((size_t)W * H), fourGrey((size_t)W * H);
    for (size_t i = 0; i < deepGrey.size(); i++) {
        deepGrey[i] = (uint8_t)Scaled(deep[i], 65535);
        fourGrey[i] = (uint8_t)(four[i] * 17);
    }
    ASSERT_EQ(deepGrey[0], 128);
    // Paletted PCX: index i is the colour (i, 255 - i, i / 2), whose luma the
    // height is; the indices run along x. And a 24-bit PCX of the colours.
    Bytes palette(768), indices((size_t)W * H), paletteGrey((size_t)W * H);
    for (int i = 0; i < 256; i++) {
        palette[3 * i] = (uint8_t)i;
        palette[3 * i + 1] = (uint8_t)(255 - i);
        palette[3 * i + 2] = (uint8_t)(i / 2);
    }
    for (size_t i = 0; i < indices.size(); i++) {
        int e = (int)(i % W * 7 % 256);
        indices[i] = (uint8_t)e;
        paletteGrey[i] = (uint8_t)((77 * e + 150 * (255 - e) + 29 * (e / 2) + 128) >> 8);
    }
    Bytes colour8(colour.begin(), colour.end());
    // The same indices and palette as a paletted PNG, each row after its
    // filter byte, 0.
    Bytes pngRows;
    for (int y = 0; y < H; y++) {
        pngRows.push_back(0);
        pngRows.insert(pngRows.end(), indices.begin() + (long)y * W,
                       indices.begin() + (long)(y + 1) * W);
    }
    Bytes palettedPng =
        RawPng(W, H, PNG_COLOR_TYPE_PALETTE, {PngChunkBytes("PLTE", palette)}, pngRows);
    // WebP: the colours opaque, lossless and lossy (what libwebp's decoder
    // makes of the lossy one, turned grey), and with alpha, over black.
    Bytes rgba((size_t)W * H * 4, 0xFF), translucent((size_t)W * H * 4);
    for (size_t i = 0; i < (size_t)W * H; i++) {
        for (int c = 0; c < 3; c++)
            rgba[4 * i + c] = translucent[4 * i + c] = (uint8_t)colour[3 * i + c];
        translucent[4 * i + 3] = (uint8_t)(i * 3 % 256);
    }
    Bytes translucentGrey((size_t)W * H), lossyGrey((size_t)W * H);
    RgbaToGrey(translucent.data(), (long)W * H, translucentGrey.data());
    Bytes lossy = WebpFile(W, H, translucent, false);
    int lossyWidth = 0, lossyHeight = 0;
    uint8_t *lossyRgba = WebPDecodeRGBA(lossy.data(), lossy.size(), &lossyWidth, &lossyHeight);
    ASSERT_TRUE(lossyRgba && lossyWidth == W && lossyHeight == H);
    RgbaToGrey(lossyRgba, (long)W * H, lossyGrey.data());
    WebPFree(lossyRgba);
    struct Case {
        const char *name;
        Bytes file;
        Bytes expected;
        int tolerance;
    } cases[] = {
        {"lossless.webp", WebpFile(W, H, rgba, true), colourGrey, 0},
        {"translucent.webp", WebpFile(W, H, translucent, true), translucentGrey, 0},
        {"lossy.webp", lossy, lossyGrey, 0},
        {"deep.pgm", PgmFile(W, H, 65535, deep), deepGrey, 0},
        {"deep.png", PngFile(W, H, PNG_COLOR_TYPE_GRAY, 16, false, deep), deepGrey, 1},
        {"maxval15.pgm", PgmFile(W, H, 15, four), fourGrey, 0},
        {"all15.pgm", PgmFile(W, H, 15, Samples((size_t)W * H, 15)), Bytes((size_t)W * H, 255), 0},
        {"plain.pgm", PgmFile(W, H, 15, four, true), fourGrey, 0},
        {"grey4.png", PngFile(W, H, PNG_COLOR_TYPE_GRAY, 4, false, four), fourGrey, 0},
        {"colour.png", PngFile(W, H, PNG_COLOR_TYPE_RGB, 8, false, colour), colourGrey, 0},
        {"interlaced.png", PngFile(W, H, PNG_COLOR_TYPE_RGB, 8, true, colour), colourGrey, 0},
        {"interlaced16.png", PngFile(W, H, PNG_COLOR_TYPE_GRAY, 16, true, deep), deepGrey, 1},
        {"paletted.pcx", PcxFile(W, H, 1, indices, palette), paletteGrey, 0},
        {"paletted.png", palettedPng, paletteGrey, 0},
        {"padded.pcx", PcxFile(W, H, 1, indices, palette, W + 2), paletteGrey, 0},
        {"colour.pcx", PcxFile(W, H, 3, colour8, {}), colourGrey, 0},
    };
    for (const Case &c : cases) {
        ASSERT_FALSE(c.file.empty()) << c.name;
        WriteBytes(In(c.name), c.file);
        Bytes h = Convert(In(c.name), {"--no-band"});
        ASSERT_EQ(h.size(), c.expected.size()) << c.name;
        int worst = 0;
        for (size_t i = 0; i < h.size(); i++)
            worst = std::max(worst, std::abs((int)h[i] - (int)c.expected[i]));
        EXPECT_LE(worst, c.tolerance) << c.name;
        EXPECT_EQ(h[0], c.expected[0]) << c.name;
    }
}

// A phone stores a photo as its sensor saw it and says in EXIF how to turn
// it: each of the eight orientations, with the picture stored turned that
// way (flat 8 x 8 blocks, which JPEG keeps exactly), converts to the upright
// picture. A damaged EXIF block is ignored: the picture converts as stored.
TEST_F(ImageInput, JpegsAreTurnedUprightByTheirExifOrientation)
{
    const int UW = 64, UH = 48;  // upright; 8 x 6 blocks of distinct greys
    auto upright = [](int x, int y) { return (uint8_t)(x / 8 * 29 + y / 8 * 5 + 10); };
    // Where the stored picture's pixel (sx, sy) shows in the upright one.
    struct Stored {
        int orientation;
        bool across;  // stored UH x UW
        std::function<void(int, int, int *, int *)> shows;
    } stored[] = {
        {1, false, [](int x, int y, int *ux, int *uy) { *ux = x, *uy = y; }},
        {2, false, [](int x, int y, int *ux, int *uy) { *ux = UW - 1 - x, *uy = y; }},
        {3, false, [](int x, int y, int *ux, int *uy) { *ux = UW - 1 - x, *uy = UH - 1 - y; }},
        {4, false, [](int x, int y, int *ux, int *uy) { *ux = x, *uy = UH - 1 - y; }},
        {5, true, [](int x, int y, int *ux, int *uy) { *ux = y, *uy = x; }},
        // Stored a quarter turn anticlockwise: its top row is the upright
        // picture's right column, read downwards... and so on.
        {6, true, [](int x, int y, int *ux, int *uy) { *ux = UW - 1 - y, *uy = x; }},
        {7, true, [](int x, int y, int *ux, int *uy) { *ux = UW - 1 - y, *uy = UH - 1 - x; }},
        {8, true, [](int x, int y, int *ux, int *uy) { *ux = y, *uy = UH - 1 - x; }},
    };
    Bytes up((size_t)UW * UH);
    for (int y = 0; y < UH; y++)
        for (int x = 0; x < UW; x++)
            up[(size_t)y * UW + x] = upright(x, y);
    WriteBytes(In("upright.jpg"), JpegFile(UW, UH, 1, up, false, 100));
    Bytes expected = Convert(In("upright.jpg"), {"--no-band"});
    for (const Stored &s : stored) {
        int sw = s.across ? UH : UW, sh = s.across ? UW : UH;
        Bytes pixels((size_t)sw * sh);
        for (int y = 0; y < sh; y++) {
            for (int x = 0; x < sw; x++) {
                int ux = 0, uy = 0;
                s.shows(x, y, &ux, &uy);
                pixels[(size_t)y * sw + x] = upright(ux, uy);
            }
        }
        for (bool little : {true, false}) {
            std::string name =
                "o" + std::to_string(s.orientation) + (little ? "ii" : "mm") + ".jpg";
            Bytes exif = ExifBlock(s.orientation, little);
            WriteBytes(In(name), JpegFile(sw, sh, 1, pixels, false, 100, {}, exif));
            EXPECT_EQ(Convert(In(name), {"--no-band"}), expected) << name;
        }
        if (s.orientation == 1)
            continue;
        // The same turned picture, its EXIF directory said to lie past the
        // block's end: converted as it is stored.
        std::string damaged = "damaged" + std::to_string(s.orientation) + ".jpg";
        WriteBytes(In(damaged), JpegFile(sw, sh, 1, pixels, false, 100, {},
                                         ExifBlock(s.orientation, true, 4000)));
        WriteBytes(In("plain.jpg"), JpegFile(sw, sh, 1, pixels, false, 100));
        EXPECT_EQ(Convert(In(damaged), {"--no-band"}), Convert(In("plain.jpg"), {"--no-band"}))
            << damaged;
    }
}

// CMYK and YCCK JPEGs show as a browser shows them: their inks inverted, as
// Adobe's programs store them, each colour ink x black / 255. Flat 8 x 8
// blocks of known inks, which JPEG keeps (YCCK to within its rounding).
TEST_F(ImageInput, CmykJpegsConvertAsBrowsersShowThem)
{
    const int IW = 64, IH = 48;
    Bytes cmyk((size_t)IW * IH * 4), grey((size_t)IW * IH);
    for (int y = 0; y < IH; y++) {
        for (int x = 0; x < IW; x++) {
            size_t i = (size_t)y * IW + x;
            uint8_t inks[4] = {(uint8_t)(x / 8 * 36), (uint8_t)(255 - y / 8 * 40),
                               (uint8_t)(x / 8 * 20 + y / 8 * 10), (uint8_t)(255 - x / 8 * 16)};
            std::memcpy(&cmyk[4 * i], inks, 4);
            int rgb[3];
            for (int c = 0; c < 3; c++)
                rgb[c] = (inks[c] * inks[3] + 127) / 255;
            grey[i] = (uint8_t)((77 * rgb[0] + 150 * rgb[1] + 29 * rgb[2] + 128) >> 8);
        }
    }
    // The tool's conversion scales the picture to the frame: the points
    // looked at are block centres, where it reproduces the block's own grey.
    for (bool ycck : {false, true}) {
        const char *name = ycck ? "ycck.jpg" : "cmyk.jpg";
        WriteBytes(In(name), InkJpegFile(IW, IH, cmyk, ycck));
        Bytes h = Convert(In(name), {"--no-band"});
        ASSERT_EQ(h.size(), (size_t)W * H) << name;
        for (int by = 0; by < IH / 8; by++) {
            for (int bx = 0; bx < IW / 8; bx++) {
                int px = (bx * 8 + 4) * W / IW, py = (by * 8 + 4) * H / IH;
                int want = grey[(size_t)(by * 8 + 4) * IW + bx * 8 + 4];
                EXPECT_NEAR(h[(size_t)py * W + px], want, ycck ? 2 : 0)
                    << name << " block " << bx << "," << by;
            }
        }
    }
}

// BMP's layouts and GIF's placement rules, on small pictures whose every
// pixel has one known grey. The tool scales them up; the points looked at
// lie where the scaling reproduces the picture's own values.
TEST_F(ImageInput, BmpLayoutsAndGifImagesReadAsDrawn)
{
    // 4 x 3 pictures: the top row 200, the rest 40.
    auto Grey = [](int, int y) { return y == 0 ? 200 : 40; };
    Bytes rows24, rows32, rows16, rows8, rows1;
    for (int y = 2; y >= 0; y--) {  // bottom-up
        for (int x = 0; x < 4; x++) {
            uint8_t g = (uint8_t)Grey(x, y);
            Bytes px24 = {g, g, g};
            rows24.insert(rows24.end(), px24.begin(), px24.end());
            Bytes px32 = {g, g, g, 0};
            rows32.insert(rows32.end(), px32.begin(), px32.end());
            // 5-6-5: blue 5 bits, green 6, red 5.
            uint16_t w565 = (uint16_t)((g >> 3) << 11 | (g >> 2) << 5 | (g >> 3));
            rows16.push_back((uint8_t)w565);
            rows16.push_back((uint8_t)(w565 >> 8));
            rows8.push_back(y == 0 ? 1 : 0);
        }
        rows1.push_back(y == 0 ? 0xF0 : 0x00);
        rows1.insert(rows1.end(), {0, 0, 0});
    }
    Bytes topDown24;
    for (int y = 2; y >= 0; y--)
        topDown24.insert(topDown24.end(), rows24.begin() + y * 12, rows24.begin() + y * 12 + 12);
    Bytes masks565 = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
    Bytes palette = {40, 40, 40, 0, 200, 200, 200, 0};
    // The 565 word of 200 keeps 5 and 6 bits: (200 >> 3) * 255 / 31 is 206
    // for red and blue, (200 >> 2) * 255 / 63 is 202 for green: luma 204.
    struct Case {
        const char *name;
        Bytes file;
        int top, rest;
    } cases[] = {
        {"24.bmp", BmpFile({4, 3, 24, 0, 40, {}, rows24, 0}), 200, 40},
        {"topdown.bmp", BmpFile({4, -3, 24, 0, 40, {}, topDown24, 0}), 200, 40},
        {"32.bmp", BmpFile({4, 3, 32, 0, 40, {}, rows32, 0}), 200, 40},
        {"565.bmp", BmpFile({4, 3, 16, 3, 40, masks565, rows16, 0}), 204, 40},
        {"8.bmp", BmpFile({4, 3, 8, 0, 40, palette, rows8, 2}), 200, 40},
        {"1.bmp", BmpFile({4, 3, 1, 0, 40, palette, rows1, 2}), 200, 40},
        {"v5.bmp", BmpFile({4, 3, 24, 0, 124, {}, rows24, 0}), 200, 40},
    };
    for (const Case &c : cases) {
        WriteBytes(In(c.name), c.file);
        Bytes h = Convert(In(c.name), {"--no-band"});
        ASSERT_EQ(h.size(), (size_t)W * H) << c.name;
        EXPECT_EQ(h[(size_t)100 * W + 400], c.top) << c.name;
        EXPECT_EQ(h[(size_t)590 * W + 10], c.rest) << c.name;
    }

    // GIF: an 80 x 60 screen, an interlaced 40 x 30 image at (20, 15) whose
    // rows are their own number times 8, with index 3 transparent in row 29.
    Bytes indices(40 * 30);
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 40; x++)
            indices[(size_t)y * 40 + x] = (uint8_t)(y == 29 ? 3 : y);
    Bytes greys(32);
    for (int i = 0; i < 32; i++)
        greys[(size_t)i] = (uint8_t)(i * 8);
    greys[3] = 250;
    Bytes gif = GifFile({80, 60, greys, 20, 15, 40, 30, true, 3, indices});
    WriteBytes(In("placed.gif"), gif);
    Bytes h = Convert(In("placed.gif"), {"--no-band"});
    ASSERT_EQ(h.size(), (size_t)W * H);
    // Each screen pixel is 10 x 10 in the frame.
    EXPECT_EQ(h[(size_t)5 * W + 5], 0) << "outside the image: laid over black";
    EXPECT_EQ(h[(size_t)255 * W + 100], 0) << "left of the image";
    EXPECT_EQ(h[(size_t)255 * W + 400], 80) << "image row 10";
    EXPECT_EQ(h[(size_t)355 * W + 400], 160) << "image row 20";
    EXPECT_EQ(h[(size_t)445 * W + 400], 0) << "image row 29: transparent";
}

// The largest picture the limits allow converts within the memory bound.
TEST_F(ImageInput, ThePixelLimitItselfConvertsWithinTheMemoryBound)
{
    const int side = 8000;  // 64 million pixels
    ASSERT_EQ((long)side * side, IMAGE_MAX_PIXELS);
    Bytes file = Text("P5 8000 8000 255\n");
    file.resize(file.size() + (size_t)side * side, 90);
    WriteBytes(In("limit.pgm"), file);
    file.clear();
    file.shrink_to_fit();
    Bytes h = Convert(In("limit.pgm"), {"--no-band"});
    EXPECT_EQ(h, Bytes((size_t)W * H, 90));
    WriteBytes(In("over.pgm"), Text("P5 8001 8000 255\n"));
    ToolRun over = Run({"convert", In("over.pgm"), In("out.pcx")});
    EXPECT_EQ(over.status, 1);
    EXPECT_NE(over.output.find("more than 64000000 in all"), std::string::npos) << over.output;
}

// A progressive JPEG of width x height written a row at a time straight to
// path, in the given sampling of its colour (or grey): a gentle ramp.
void WriteProgressiveJpeg(const std::string &path, int width, int height, int components,
                          int hSample, int vSample)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    jpeg_compress_struct c;
    jpeg_error_mgr errors;
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, file);
    c.image_width = (JDIMENSION)width;
    c.image_height = (JDIMENSION)height;
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    c.comp_info[0].h_samp_factor = hSample;
    c.comp_info[0].v_samp_factor = vSample;
    jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    Bytes row((size_t)width * components);
    while (c.next_scanline < c.image_height) {
        for (size_t i = 0; i < row.size(); i++)
            row[i] = (uint8_t)((i / components / 64 + c.next_scanline / 64) % 200 + 20);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    ASSERT_EQ(std::fclose(file), 0);
}

// Progressive JPEGs, as web optimisers write them, convert at the pixel
// limit itself in every sampling: the decoder holds all their coefficients,
// 2 bytes a sample, and is allowed that besides its own cap.
TEST_F(ImageInput, ProgressiveJpegsAtThePixelLimitConvertInEverySampling)
{
    const int side = 8000;
    struct Case {
        const char *name;
        int components, h, v;
    } cases[] = {
        {"grey.jpg", 1, 1, 1},
        {"444.jpg", 3, 1, 1},
        {"422.jpg", 3, 2, 1},
        {"420.jpg", 3, 2, 2},
    };
    for (const Case &c : cases) {
        WriteProgressiveJpeg(In(c.name), side, side, c.components, c.h, c.v);
        // Its coefficients, 2 bytes a sample, besides what any other
        // conversion may take.
        long halves = c.components == 1 ? 2 : 2 + 4 / (c.h * c.v);  // samples a pixel, x 2
        long samples = (long)side * side * halves / 2;
        ToolRun run = Finish(Start({"convert", In(c.name), In("out.pcx")}, {}, false,
                                   TOOL_ADDRESS_SPACE + (rlim_t)(2 * samples)));
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.output;
        EXPECT_LT(run.peakResidentKb, (2 * samples + JPEG_MAX_MEMORY) / 1024) << c.name;
        std::remove(In(c.name).c_str());
        std::remove(In("out.pcx").c_str());
    }
}

// A flood of APP1 markers (each a 64 KB Exif block, together more than the
// decoder's memory cap) costs no memory: only the first Exif block is kept,
// and it alone turns the picture. Peak memory is the child's maximum
// resident size, which counts the test's own at the fork: the flood is
// written a segment at a time, never held here.
TEST_F(ImageInput, AFloodOfApp1MarkersIsSkippedInBoundedMemory)
{
    const int UW = 64, UH = 48, FLOOD = 2200;
    const long MAX_RESIDENT_KB = 96 * 1024;
    Bytes up((size_t)UW * UH);
    for (size_t i = 0; i < up.size(); i++)
        up[i] = (uint8_t)(i % UW * 3 + i / UW);
    WriteBytes(In("upright.jpg"), JpegFile(UW, UH, 1, up, false, 100));
    Bytes turned((size_t)UW * UH);  // stored as orientation 6 says: UH x UW
    for (int y = 0; y < UW; y++)
        for (int x = 0; x < UH; x++)
            turned[(size_t)y * UH + x] = up[(size_t)x * UW + (UW - 1 - y)];
    JpegFlood flood =
        JpegFloodParts(JpegFile(UH, UW, 1, turned, false, 100, {}, ExifBlock(6, true)), 65533);
    ASSERT_GT(flood.segment.size() * FLOOD, (size_t)JPEG_MAX_MEMORY);
    FILE *file = std::fopen(In("flood.jpg").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(flood.head.data(), 1, flood.head.size(), file);
    for (int i = 0; i < FLOOD; i++)
        std::fwrite(flood.segment.data(), 1, flood.segment.size(), file);
    std::fwrite(flood.rest.data(), 1, flood.rest.size(), file);
    ASSERT_EQ(std::fclose(file), 0);
    Bytes expected = Convert(In("upright.jpg"), {});

    ToolRun run = Run({"convert", In("flood.jpg"), In("out.pcx")});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_LT(run.peakResidentKb, MAX_RESIDENT_KB) << "kB at the peak";
    EXPECT_EQ(ReadHeights(In("out.pcx")), expected) << "turned by the first Exif block";
}

TEST_F(ImageInput, FrameCountsHaveAnUpperBound)
{
    Bytes heights((size_t)W * H, 100);
    ASSERT_TRUE(WritePcxFile(In("in.pcx").c_str(), heights.data(), W, H));
    struct Case {
        Args args;
        const char *says;
    } cases[] = {
        {{"--frames", "1..1000000000"}, "<= 1000000"},
        {{"--frames", "1..10001"}, "10001 frames, more than a GIF's 10000"},
        {{"--frames", "1..30000", "--step", "2"}, "15000 frames"},
        {{"--frame", "1000001"}, "from 1 to 1000000"},
    };
    for (const Case &c : cases) {
        Args args = {"preview"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(In("in.pcx"));
        args.push_back(In("out.gif"));
        ToolRun run = Run(args);
        EXPECT_EQ(run.status, 2) << c.args[1];
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
    EXPECT_EQ(Files(), Args({"in.pcx"}));
}

}  // namespace
