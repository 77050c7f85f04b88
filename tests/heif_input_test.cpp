// The HEIF reader: HEIC and AVIF pictures of each kind (8, 10 and 12 bits,
// alpha, odd sizes, grids, turned and mirrored) read as the grey of what
// they show, the primary image only; and sequences, cut and damaged files
// and sizes beyond the limits, declared outright or through tiles, refused
// with the reason, by the tool, in one line.
#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "heiffixtures.h"
#include "imageread.h"
#include "imagereaders.h"
#include "toolrun.h"

namespace {

class HeifInput : public ToolInScratchFolder {};

// The file read as ReadImage reads it; empty, with why, when refused.
Bytes GreyOf(const Bytes &file, int *width, int *height, std::string *why = nullptr)
{
    FILE *in = fmemopen((void *)file.data(), file.size(), "rb");
    EXPECT_NE(in, nullptr);
    GreyImage image;
    char reason[WHY_SIZE] = "";
    int read = ReadImage(in, IMAGE_MAX_PIXELS, NULL, &image, reason);
    std::fclose(in);
    if (why)
        *why = reason;
    if (!read)
        return {};
    Bytes grey(image.grey, image.grey + (size_t)image.width * image.height);
    *width = image.width;
    *height = image.height;
    FreeGreyImage(&image);
    return grey;
}

// Each pixel's channels (RGB or RGBA) from f(x, y, c), and the grey every
// reader makes of them, over black.
Samples Pixels(int width, int height, int channels, const std::function<int(int, int, int)> &f)
{
    Samples s((size_t)width * height * channels);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            for (int c = 0; c < channels; c++)
                s[((size_t)y * width + x) * channels + c] = (uint16_t)f(x, y, c);
    return s;
}

Bytes GreyOfSamples(const Samples &s, int channels, int shift)
{
    size_t count = s.size() / channels;
    Bytes rgba(count * 4, 0xFF), grey(count);
    for (size_t i = 0; i < count; i++)
        for (int c = 0; c < channels; c++)
            rgba[4 * i + c] = (uint8_t)(s[i * channels + c] >> shift);
    RgbaToGrey(rgba.data(), (long)count, grey.data());
    return grey;
}

int Colour(int x, int y, int c, int most)
{
    int v = c == 0 ? x * 37 + y * 3 : c == 1 ? y * 53 + x : (x + y) * 29 + 11;
    return v % (most + 1);
}

// Lossless files of every kind give back each pixel's grey exactly: the
// colours in 8 bits, in 10 and 12 taken down to 8 as libheif does it (the
// low bits dropped), alpha laid over black, odd sizes whole.
TEST_F(HeifInput, EveryKindReadsAsTheGreyOfItsPixels)
{
    struct Case {
        const char *name;
        HeifSpec kind;
    } cases[] = {
        {"8-bit HEIC", {37, 23, 8, false, false, true, 1}},
        {"8-bit AVIF", {37, 23, 8, false, true, true, 1}},
        {"10-bit HEIC", {40, 24, 10, false, false, true, 1}},
        {"12-bit HEIC", {40, 24, 12, false, false, true, 1}},
        {"HEIC with alpha", {33, 21, 8, true, false, true, 1}},
        {"AVIF with alpha", {32, 20, 8, true, true, true, 1}},
    };
    for (const Case &c : cases) {
        const HeifSpec &s = c.kind;
        int channels = s.alpha ? 4 : 3, most = (1 << s.bits) - 1;
        Samples samples = Pixels(s.width, s.height, channels, [&](int x, int y, int k) {
            return k == 3 ? (x * 7 + y * 11) % 256 : Colour(x, y, k, most);
        });
        if (s.alpha)  // alpha is of 8 bits here
            for (size_t i = 3; i < samples.size(); i += 4)
                samples[i] = samples[i] & 0xFF;
        Bytes file = HeifFile(s, samples);
        ASSERT_FALSE(file.empty()) << c.name << ": libheif could not write it";
        int width = 0, height = 0;
        std::string why;
        Bytes grey = GreyOf(file, &width, &height, &why);
        ASSERT_FALSE(grey.empty()) << c.name << ": " << why;
        EXPECT_EQ(width, s.width) << c.name;
        EXPECT_EQ(height, s.height) << c.name;
        EXPECT_EQ(grey, GreyOfSamples(samples, channels, s.bits - 8)) << c.name;
    }
}

// The upright picture of these tests: flat blocks of distinct greys.
const int UW = 48, UH = 32;
int Upright(int x, int y)
{
    return x / 8 * 29 + y / 8 * 41 + 10;
}

// Grey samples of the upright picture as stored turned by orientation
// (EXIF's 1 to 8): (sx, sy) of the stored picture shows at (ux, uy).
Samples Stored(int orientation, int *width, int *height)
{
    bool across = orientation >= 5;
    *width = across ? UH : UW;
    *height = across ? UW : UH;
    Samples s((size_t)*width * *height * 3);
    for (int y = 0; y < *height; y++) {
        for (int x = 0; x < *width; x++) {
            int ux = x, uy = y;
            switch (orientation) {
            case 2:
                ux = UW - 1 - x;
                break;
            case 3:
                ux = UW - 1 - x, uy = UH - 1 - y;
                break;
            case 4:
                uy = UH - 1 - y;
                break;
            case 5:
                ux = y, uy = x;
                break;
            case 6:
                ux = UW - 1 - y, uy = x;
                break;
            case 7:
                ux = UW - 1 - y, uy = UH - 1 - x;
                break;
            case 8:
                ux = y, uy = UH - 1 - x;
                break;
            }
            for (int c = 0; c < 3; c++)
                s[((size_t)y * *width + x) * 3 + c] = (uint16_t)Upright(ux, uy);
        }
    }
    return s;
}

Bytes UprightGrey()
{
    Bytes g((size_t)UW * UH);
    for (int y = 0; y < UH; y++)
        for (int x = 0; x < UW; x++)
            g[(size_t)y * UW + x] = (uint8_t)Upright(x, y);
    return g;
}

// A phone stores a photo as its sensor saw it and says in 'irot' and 'imir'
// how to turn it: each of the eight orientations (written by libheif from
// EXIF's numbers), in HEIC and AVIF, reads as the upright picture.
TEST_F(HeifInput, PicturesAreTurnedAndMirroredAsTheirBoxesSay)
{
    Bytes expected = UprightGrey();
    for (bool avif : {false, true}) {
        for (int orientation = 1; orientation <= 8; orientation++) {
            int sw = 0, sh = 0;
            Samples stored = Stored(orientation, &sw, &sh);
            Bytes file = HeifFile({sw, sh, 8, false, avif, true, orientation}, stored);
            ASSERT_FALSE(file.empty()) << orientation;
            int width = 0, height = 0;
            std::string why;
            EXPECT_EQ(GreyOf(file, &width, &height, &why), expected)
                << (avif ? "AVIF " : "HEIC ") << orientation << ": " << why;
            EXPECT_EQ(width, UW);
            EXPECT_EQ(height, UH);
        }
    }
}

// The picture of x0..x0 + w, y0..y0 + h of a larger one, as colour samples.
Samples Part(const std::function<int(int, int, int)> &f, int x0, int y0, int w, int h)
{
    return Pixels(w, h, 3, [&](int x, int y, int c) { return f(x0 + x, y0 + y, c); });
}

const int TILE = 32;

// A grid of the upright picture's colours in 32 x 32 tiles, lossless, its
// last column and row overhanging the picture of width x height.
HeifGrid GridOf(const std::function<int(int, int, int)> &f, int width, int height)
{
    int columns = (width + TILE - 1) / TILE, rows = (height + TILE - 1) / TILE;
    HeifGrid g = {rows, columns, (uint32_t)width, (uint32_t)height, {}, {}};
    for (int t = 0; t < rows * columns; t++) {
        Samples part = Part(f, t % columns * TILE, t / columns * TILE, TILE, TILE);
        g.tiles.push_back(
            HeifTileOf(HeifFile({TILE, TILE, 8, false, false, true, 1}, part), TILE, TILE));
        g.cellTile.push_back(t);
    }
    return g;
}

// What an iPhone writes: the primary image a grid of tiles, read whole, the
// overhang cropped; turned and mirrored on the grid as a single picture is.
TEST_F(HeifInput, GridsReadWholeAndTurnAsOnePicture)
{
    auto colour = [](int x, int y, int c) { return Colour(x, y, c, 255); };
    const int GW = 75, GH = 50;  // three by two tiles, overhanging
    HeifGrid grid = GridOf(colour, GW, GH);
    ASSERT_FALSE(grid.tiles[0].data.empty());
    int width = 0, height = 0;
    std::string why;
    EXPECT_EQ(GreyOf(HeifGridFile(grid), &width, &height, &why),
              GreyOfSamples(Part(colour, 0, 0, GW, GH), 3, 0))
        << why;
    EXPECT_EQ(width, GW);
    EXPECT_EQ(height, GH);
    // The grid's irot (quarter turns anticlockwise) and imir against the
    // same orientation on one picture, as libheif writes it (imir's axis 1
    // mirrors left to right).
    struct Turn {
        int rotation, mirror, orientation;
    } turns[] = {{1, -1, 8}, {2, -1, 3}, {3, -1, 6}, {0, 1, 2}, {0, 0, 4}};
    for (const Turn &t : turns) {
        int sw = 0, sh = 0;
        Samples stored = Stored(1, &sw, &sh);
        HeifGrid turned = GridOf([&](int x, int y, int) { return Upright(x, y); }, UW, UH);
        turned.rotation = t.rotation;
        turned.mirror = t.mirror;
        int ow = 0, oh = 0;
        Bytes single =
            GreyOf(HeifFile({sw, sh, 8, false, false, true, t.orientation}, stored), &ow, &oh);
        ASSERT_FALSE(single.empty()) << t.orientation;
        EXPECT_EQ(GreyOf(HeifGridFile(turned), &width, &height, &why), single)
            << "irot " << t.rotation << " imir " << t.mirror << ": " << why;
        EXPECT_EQ(width, ow);
    }
}

// libheif's own decoding of the whole primary image, in one thread, to
// 8-bit RGBA as the reader asks for it, as grey; empty when it refuses.
Bytes LibheifGrey(const Bytes &file, int *width, int *height)
{
    heif_context *context = heif_context_alloc();
    heif_context_set_max_decoding_threads(context, 0);
    heif_decoding_options *options = heif_decoding_options_alloc();
    options->convert_hdr_to_8bit = 1;
    heif_image_handle *handle = NULL;
    heif_image *image = NULL;
    Bytes grey;
    if (heif_context_read_from_memory_without_copy(context, file.data(), file.size(), NULL).code ==
            heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok &&
        heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA,
                          options)
                .code == heif_error_Ok) {
        int stride = 0;
        const uint8_t *rgba =
            heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
        *width = heif_image_get_width(image, heif_channel_interleaved);
        *height = heif_image_get_height(image, heif_channel_interleaved);
        grey.resize((size_t)*width * *height);
        for (int y = 0; y < *height; y++)
            RgbaToGrey(rgba + (size_t)y * stride, *width, grey.data() + (size_t)y * *width);
    }
    heif_image_release(image);
    heif_image_handle_release(handle);
    heif_decoding_options_free(options);
    heif_context_free(context);
    return grey;
}

// A photo-like grid of lossy tiles (4:2:0, deblocked, as a phone's) of
// tile x tile, of bits, its last column and row overhanging width x height.
HeifGrid LossyGridOf(int width, int height, int tile, int bits)
{
    int columns = (width + tile - 1) / tile, rows = (height + tile - 1) / tile;
    int most = (1 << bits) - 1;
    auto photo = [&](int x, int y, int c) {
        return (x * 5 + y * 3 + c * 90 + (x * y) % 23 * 4) * (most + 1) / 1024 % (most + 1);
    };
    HeifGrid g = {rows, columns, (uint32_t)width, (uint32_t)height, {}, {}};
    for (int t = 0; t < rows * columns; t++) {
        Samples part = Part(photo, t % columns * tile, t / columns * tile, tile, tile);
        g.tiles.push_back(
            HeifTileOf(HeifFile({tile, tile, bits, false, false, false, 1}, part), tile, tile));
        g.cellTile.push_back(t);
    }
    return g;
}

// A grid's tiles, decoded at once on the reader's workers and put together
// by the reader, give the grey of libheif's own decoding of the whole in one
// thread, byte for byte and every time, with several readers at once: 8 and
// 10 bits, overhanging, turned and mirrored; where libheif refuses the whole
// (it mirrors no deeper picture), the reader refuses it too.
TEST_F(HeifInput, GridsDecodedTileByTileAreLibheifsWholeEveryTime)
{
    struct Case {
        const char *name;
        int width, height, tile, bits, rotation, mirror;
    } cases[] = {
        {"8-bit, 5 x 4 tiles", 300, 200, 64, 8, 0, -1},
        {"10-bit", 200, 130, 64, 10, 0, -1},
        {"a quarter turn", 150, 100, 64, 8, 1, -1},
        {"a half turn", 150, 100, 64, 8, 2, -1},
        {"three quarter turns", 150, 100, 64, 8, 3, -1},
        {"mirrored left to right", 150, 100, 64, 8, 0, 1},
        {"mirrored top to bottom", 150, 100, 64, 8, 0, 0},
        {"10-bit, turned", 150, 100, 64, 10, 3, -1},
        {"10-bit, mirrored", 150, 100, 64, 10, 0, 1},
        {"one tile", 64, 64, 64, 8, 0, -1},
    };
    const int READERS = 4, RUNS = 3;
    for (const Case &c : cases) {
        HeifGrid grid = LossyGridOf(c.width, c.height, c.tile, c.bits);
        ASSERT_FALSE(grid.tiles[0].data.empty()) << c.name;
        grid.rotation = c.rotation;
        grid.mirror = c.mirror;
        Bytes file = HeifGridFile(grid);
        int width = 0, height = 0;
        Bytes expected = LibheifGrey(file, &width, &height);
        EXPECT_EQ(expected.empty(), c.bits != 8 && c.mirror >= 0) << c.name;
        std::vector<Bytes> got(READERS * RUNS);
        std::vector<std::string> why(got.size());
        std::vector<std::thread> readers;
        readers.reserve(READERS);
        for (int r = 0; r < READERS; r++)
            readers.emplace_back([&, r] {
                for (int run = r * RUNS; run < (r + 1) * RUNS; run++) {
                    int w = 0, h = 0;
                    got[run] = GreyOf(file, &w, &h, &why[run]);
                    if (!got[run].empty() && (w != width || h != height))
                        got[run].clear();
                }
            });
        for (std::thread &t : readers)
            t.join();
        for (size_t run = 0; run < got.size(); run++)
            EXPECT_TRUE(got[run] == expected) << c.name << ", run " << run << ": " << why[run];
    }
    // What x265's threads held for the fixtures, given back: a tool that
    // this process starts later counts what it holds (toolrun.h).
    malloc_trim(0);
}

// A file of several pictures, the primary one among them, with a
// thumbnail: only the primary one is read, never the others.
TEST_F(HeifInput, OnlyThePrimaryImageIsRead)
{
    heif_context *context = heif_context_alloc();
    heif_encoder *encoder = NULL;
    ASSERT_EQ(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code,
              heif_error_Ok);
    heif_encoder_set_lossless(encoder, 1);
    heif_encoder_set_parameter_string(encoder, "chroma", "444");
    auto flat = [](int v) {
        heif_image *image = NULL;
        heif_image_create(UW, UH, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
        heif_image_add_plane(image, heif_channel_interleaved, UW, UH, 8);
        int stride = 0;
        uint8_t *plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        for (int y = 0; y < UH; y++)
            std::memset(plane + (size_t)y * stride, v, (size_t)UW * 3);
        return image;
    };
    heif_image *before = flat(20), *primary = flat(200), *after = flat(90), *small = flat(250);
    heif_image_handle *handle = NULL, *thumbnail = NULL;
    heif_context_encode_image(context, before, encoder, NULL, NULL);
    heif_context_encode_image(context, primary, encoder, NULL, &handle);
    heif_context_encode_image(context, after, encoder, NULL, NULL);
    heif_context_set_primary_image(context, handle);
    ASSERT_EQ(
        heif_context_encode_thumbnail(context, small, handle, encoder, NULL, 16, &thumbnail).code,
        heif_error_Ok);
    Bytes file;
    heif_writer writer = {1, AppendHeifBytes};
    ASSERT_EQ(heif_context_write(context, &writer, &file).code, heif_error_Ok);
    for (heif_image *image : {before, primary, after, small})
        heif_image_release(image);
    heif_image_handle_release(thumbnail);
    heif_image_handle_release(handle);
    heif_encoder_release(encoder);
    heif_context_free(context);
    int width = 0, height = 0;
    EXPECT_EQ(GreyOf(file, &width, &height), Bytes((size_t)UW * UH, 200));
}

// The first 'ispe' of file set to declare width x height.
Bytes WithIspe(Bytes file, uint32_t width, uint32_t height)
{
    for (size_t i = 4; i + 16 <= file.size(); i++) {
        if (std::memcmp(&file[i], "ispe", 4) == 0) {
            PutLe(&file, i + 8, 0, 4);
            for (int b = 0; b < 4; b++) {
                file[i + 8 + b] = (uint8_t)(width >> (24 - 8 * b));
                file[i + 12 + b] = (uint8_t)(height >> (24 - 8 * b));
            }
            break;
        }
    }
    return file;
}

// A file for each way in which a HEIF file can be beyond the limits,
// damaged, or not a still picture: refused with the reason, in one line,
// and for what a phone makes that is not read, what to do.
TEST_F(HeifInput, HostileDamagedAndUnreadFilesAreRefusedWithTheReason)
{
    Samples colour = Pixels(64, 48, 3, [](int x, int y, int c) { return Colour(x, y, c, 255); });
    Bytes heic = HeifFile({64, 48, 8, false, false, false, 1}, colour);
    ASSERT_FALSE(heic.empty());
    // The first NAL unit of its coded data said to run on past the end.
    Bytes damaged = heic;
    size_t mdat = FindHeifBox(heic, 0, heic.size(), "mdat");
    ASSERT_LT(mdat, heic.size());
    damaged[mdat + 9] = 0x7F;
    HeifTile tile = HeifTileOf(HeifFile({16, 16, 8, false, false, false, 1},
                                        Pixels(16, 16, 3, [](int, int, int) { return 90; })),
                               16, 16);
    ASSERT_FALSE(tile.data.empty());
    auto grid = [&](int rows, int columns, uint32_t width, uint32_t height) {
        HeifGrid g = {rows, columns, width, height, {tile}, std::vector<int>(rows * columns, 0)};
        return g;
    };
    HeifGrid many = grid(50, 100, 1600, 800);
    HeifGrid bigTiles = grid(1, 2, 100, 100);
    bigTiles.tiles[0].width = 8000;
    bigTiles.tiles[0].height = 5000;
    HeifGrid wide = grid(2, 2, 32, 32);
    wide.declaredWidth = 20000;
    HeifGrid huge = grid(2, 2, 32, 32);
    huge.declaredWidth = 9000;
    huge.declaredHeight = 8000;
    HeifGrid mismatch = grid(2, 2, 30, 20);
    mismatch.declaredWidth = 32;
    mismatch.declaredHeight = 32;
    std::vector<Refusal> cases = {
        {"cut.heic", Cut(heic, heic.size() * 2 / 3), "HEIF data ends early"},
        {"meta-cut.heic", Cut(heic, 200), "HEIF data ends early"},
        {"damaged.heic", damaged, "HEIF data is damaged"},
        {"huge.heic", WithIspe(heic, 16000, 16000), "more than 64000000 in all"},
        {"sequence.heics",
         Joined(HeifFileType("msf1", {"msf1", "hevc", "iso8"}), HeifBox("moov", Bytes(8, 0))),
         "it is a HEIF image sequence (HEIC frames, an animation); only still pictures are read: "
         "export a frame as JPEG"},
        {"animated.avif",
         Joined(HeifFileType("avis", {"avis", "msf1", "iso8"}), HeifBox("moov", Bytes(8, 0))),
         "it is an AVIF image sequence"},
        {"nometa.heic",
         Joined(HeifFileType("heic", {"mif1", "heic"}), HeifBox("mdat", Bytes(64, 0))),
         "holds no still picture; export the photo as JPEG"},
        {"tiles.heic", HeifGridFile(many), "its pictures are made of more than 4096 tiles"},
        {"bigtiles.heic", HeifGridFile(bigTiles),
         "its tiles add up to 80000000 pixels, more than 76800000"},
        {"wide.heic", HeifGridFile(wide), "20000 x 32 pixels, more than 16384 a side"},
        {"hugegrid.heic", HeifGridFile(huge), "9000 x 8000 pixels, more than 64000000 in all"},
        {"mismatch.heic", HeifGridFile(mismatch),
         "its headers say 32 x 32 pixels, but its picture decodes to 30 x 20"},
        {"proraw.dng", Joined(Text("II*"), Bytes(13, 0)),
         "a camera's raw photo (DNG, such as Apple ProRAW), which is not read: export it as JPEG"},
    };
    ExpectRefused(cases);
}

// A HEIF file is read whole, so one larger than the bound is refused from
// its size, unread (the file is sparse: only its file type is written).
TEST_F(HeifInput, AFileBeyondTheBoundIsRefusedFromItsSize)
{
    WriteBytes(In("large.heic"), HeifFileType("heic", {"mif1", "heic"}));
    ASSERT_EQ(truncate(In("large.heic").c_str(), HEIF_MAX_FILE_BYTES + 1), 0);
    ToolRun run = Run({"convert", In("large.heic"), In("out.pcx")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("its HEIF file takes 134217729 bytes, more than 128 MB"),
              std::string::npos)
        << run.output;
    EXPECT_LT(run.peakResidentKb, 64 * 1024) << "the file was read";
}

}  // namespace
