// qev_heightmap as a black box: its conversions on small synthetic images,
// checked through the project's own reader; its previews against the
// renderer; and its refusals, which must leave no file behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <functional>

#include <stb_image.h>
#include <stb_image_write.h>
#include <webp/demux.h>

#include "builttables.h"
#include "defaultpicture.h"
#include "heightfile.h"
#include "heightmap/pcx.h"
#include "imagefixtures.h"
#include "imageread.h"
#include "render/render.h"
#include "testfiles.h"
#include "toolrun.h"

namespace {

class HeightmapTool : public ToolInScratchFolder {
  protected:
    // The default picture's frames 3, 8 and 13 at 10 a second, previewed
    // into `out` from its PCX, whose heights it leaves in `heights`.
    ToolRun PreviewThreeFrames(const std::string &out, Bytes *heights)
    {
        heights->assign((size_t)W * H, 0);
        DrawDefaultHeightMap(heights->data());
        EXPECT_TRUE(WritePcxFile(In("qev.pcx").c_str(), heights->data(), W, H));
        return Run(
            {"preview", "--frames", "3..13", "--step", "5", "--fps", "10", In("qev.pcx"), out});
    }
};

// A binary PGM of the given grey bytes.
Bytes Pgm(int width, int height, const Bytes &grey)
{
    std::string head = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    Bytes b(head.begin(), head.end());
    b.insert(b.end(), grey.begin(), grey.end());
    return b;
}

Bytes Image(int width, int height, const std::function<uint8_t(int, int)> &grey)
{
    Bytes g((size_t)width * height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            g[(size_t)y * width + x] = grey(x, y);
    return g;
}

uint8_t At(const Bytes &h, int x, int y)
{
    return h[(size_t)y * W + x];
}

// Every value of a frame-sized grey image becomes its height, unchanged, in
// each grey format the tool reads.
TEST_F(HeightmapTool, AFrameSizedGreyImageKeepsEveryValue)
{
    Bytes grey = Image(W, H, [](int x, int y) { return (uint8_t)((x * 7 + y * 3) & 0xFF); });
    WriteBytes(In("grey.pgm"), Pgm(W, H, grey));
    ASSERT_TRUE(stbi_write_png(In("grey.png").c_str(), W, H, 1, grey.data(), W));
    ASSERT_TRUE(stbi_write_bmp(In("grey.bmp").c_str(), W, H, 1, grey.data()));
    for (const char *name : {"grey.pgm", "grey.png", "grey.bmp"})
        EXPECT_EQ(Convert(In(name), {"--no-band"}), grey) << name;
}

// JPEG is lossy: a smooth grey picture comes out within a step or two,
// baseline (written by stb) or progressive (by libjpeg).
TEST_F(HeightmapTool, AJpegComesOutCloseToItsGreyValues)
{
    Bytes grey = Image(W, H, [](int x, int) { return (uint8_t)(60 + x / 8); });
    ASSERT_TRUE(stbi_write_jpg(In("grey.jpg").c_str(), W, H, 1, grey.data(), 95));
    WriteBytes(In("progressive.jpg"), JpegFile(W, H, 1, grey, true));
    for (const char *name : {"grey.jpg", "progressive.jpg"}) {
        Bytes h = Convert(In(name), {"--no-band"});
        ASSERT_EQ(h.size(), grey.size()) << name;
        int worst = 0;
        for (size_t i = 0; i < h.size(); i++)
            worst = std::max(worst, std::abs((int)h[i] - (int)grey[i]));
        EXPECT_LE(worst, 3) << name;
    }
}

TEST_F(HeightmapTool, FloorCeilingAndInvertLevelTheHeights)
{
    Bytes grey = Image(W, H, [](int x, int) { return (uint8_t)(x * 255 / (W - 1)); });
    WriteBytes(In("ramp.pgm"), Pgm(W, H, grey));
    struct Case {
        Args options;
        std::function<int(int)> expected;  // height from the grey value
    } cases[] = {
        {{"--no-band", "--floor", "100"}, [](int v) { return v <= 100 ? 0 : v; }},
        {{"--no-band", "--ceiling", "200"}, [](int v) { return v >= 200 ? 255 : v; }},
        {{"--no-band", "--floor", "100", "--ceiling", "200"},
         [](int v) { return v <= 100   ? 0
                            : v >= 200 ? 255
                                       : v; }},
        {{"--no-band", "--floor", "50", "--ceiling", "50"},
         [](int v) { return v <= 50 ? 0 : 255; }},
        {{"--no-band", "--invert"}, [](int v) { return 255 - v; }},
        // The floor applies to the inverted heights.
        {{"--invert", "--no-band", "--floor", "10"},
         [](int v) { return 255 - v <= 10 ? 0 : 255 - v; }},
        // The relief band, the default: 0 and 255 become 1 and 254, inside
        // the lit range; the midpoint stays put. The last of --band and
        // --no-band holds.
        {{}, [](int v) { return 1 + (253 * v + 127) / 255; }},
        {{"--no-band", "--band"}, [](int v) { return 1 + (253 * v + 127) / 255; }},
        {{"--band", "--no-band"}, [](int v) { return v; }},
        {{"--invert"}, [](int v) { return 1 + (253 * (255 - v) + 127) / 255; }},
        // Floor and ceiling still make ground and peaks, on the banded heights.
        {{"--band", "--floor", "1", "--ceiling", "254"},
         [](int v) { return v == 0     ? 0
                            : v == 255 ? 255
                                       : 1 + (253 * v + 127) / 255; }},
    };
    for (const Case &c : cases) {
        Bytes h = Convert(In("ramp.pgm"), c.options);
        ASSERT_EQ(h.size(), grey.size());
        int wrong = 0;
        for (size_t i = 0; i < h.size(); i++)
            wrong += h[i] != c.expected(grey[i]);
        std::string what;
        for (const std::string &o : c.options)
            what += " " + o;
        EXPECT_EQ(wrong, 0) << "convert" << what;
    }
}

// A 4:3 image scaled up: a bright square in the middle stays in the middle.
TEST_F(HeightmapTool, SmallImagesAreScaledToTheFrame)
{
    Bytes square = Image(40, 30, [](int x, int y) {
        return (uint8_t)(x >= 15 && x < 25 && y >= 10 && y < 20 ? 255 : 0);
    });
    WriteBytes(In("square.pgm"), Pgm(40, 30, square));
    Bytes h = Convert(In("square.pgm"), {"--no-band"});
    ASSERT_EQ(h.size(), (size_t)W * H);
    EXPECT_EQ(At(h, 400, 300), 255);
    EXPECT_EQ(At(h, 330, 230), 255);  // inside the square's corner (300..500, 200..400)
    EXPECT_EQ(At(h, 0, 0), 0);
    EXPECT_EQ(At(h, 799, 599), 0);
    EXPECT_EQ(At(h, 250, 300), 0);
    EXPECT_EQ(At(h, 400, 150), 0);
}

// A 160 x 60 image, its left quarter white: filling the frame crops it to
// the centred 80 x 60, which is all black; fitting it shows all of it, 300
// rows high, between bars that the demo draws black.
TEST_F(HeightmapTool, FillCropsAndFitLetterboxes)
{
    Bytes wide = Image(160, 60, [](int x, int) { return (uint8_t)(x < 40 ? 255 : 0); });
    WriteBytes(In("wide.pgm"), Pgm(160, 60, wide));

    Bytes fill = Convert(In("wide.pgm"), {"--no-band", "--fill"});
    ASSERT_EQ(fill.size(), (size_t)W * H);
    EXPECT_EQ(*std::max_element(fill.begin(), fill.end()), 0);
    EXPECT_EQ(Convert(In("wide.pgm"), {"--no-band"}), fill) << "fill is the default";

    Bytes fit = Convert(In("wide.pgm"), {"--no-band", "--fit"});
    ASSERT_EQ(fit.size(), (size_t)W * H);
    for (int y : {0, 149, 450, 599})
        for (int x : {0, 400, 799})
            EXPECT_EQ(At(fit, x, y), 255) << "bar at (" << x << ", " << y << ")";
    for (int y : {150, 300, 449}) {
        EXPECT_EQ(At(fit, 10, y), 255) << "the white quarter, row " << y;
        EXPECT_EQ(At(fit, 180, y), 255);
        EXPECT_EQ(At(fit, 230, y), 0);
        EXPECT_EQ(At(fit, 790, y), 0);
    }
}

// Transparent parts are laid over black: they become flat ground.
TEST_F(HeightmapTool, AlphaLaysThePictureOverBlack)
{
    Bytes rgba((size_t)W * H * 4);
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            uint8_t *p = &rgba[((size_t)y * W + x) * 4];
            p[0] = p[1] = p[2] = 200;
            p[3] = x < 200 ? 255 : x < 400 ? 0 : 128;
        }
    }
    ASSERT_TRUE(stbi_write_png(In("alpha.png").c_str(), W, H, 4, rgba.data(), W * 4));
    Bytes h = Convert(In("alpha.png"), {"--no-band"});
    ASSERT_EQ(h.size(), (size_t)W * H);
    EXPECT_EQ(At(h, 100, 300), 200);
    EXPECT_EQ(At(h, 300, 300), 0);
    EXPECT_EQ(At(h, 600, 300), 100);  // 200 * 128 / 255, rounded
}

// A hard step becomes a slope some pixels wide, still rising left to right.
TEST_F(HeightmapTool, BlurSoftensASharpStep)
{
    Bytes step = Image(W, H, [](int x, int) { return (uint8_t)(x < 400 ? 0 : 200); });
    WriteBytes(In("step.pgm"), Pgm(W, H, step));
    Bytes h = Convert(In("step.pgm"), {"--no-band", "--blur", "3"});
    ASSERT_EQ(h.size(), (size_t)W * H);
    EXPECT_EQ(At(h, 390, 300), 0);
    EXPECT_EQ(At(h, 410, 300), 200);
    int between = 0;
    for (int x = 390; x < 410; x++) {
        EXPECT_LE(At(h, x, 300), At(h, x + 1, 300));
        between += At(h, x, 300) > 0 && At(h, x, 300) < 200;
    }
    EXPECT_GE(between, 6);
    EXPECT_EQ(Convert(In("step.pgm"), {"--no-band", "--blur", "0"}), step);
}

TEST_F(HeightmapTool, MakeWritesTheDefaultPicture)
{
    ToolRun run = Run({"make", In("default.pcx")});
    ASSERT_EQ(run.status, 0) << run.output;
    Bytes expected((size_t)W * H);
    DrawDefaultHeightMap(expected.data());
    EXPECT_EQ(ReadHeights(In("default.pcx")), expected);
    EXPECT_EQ(Files(), Args({"default.pcx"}));
}

// Frame k as the program draws it: the light advanced k times, the border
// left black.
std::vector<uint32_t> RendererFrame(const Bytes &heights, int k)
{
    std::vector<uint32_t> map(heights.size());
    for (size_t i = 0; i < heights.size(); i++)
        map[i] = heights[i] * GREY_WORD;
    int x, y;
    LightAfter(k, &x, &y);
    return PlainFrame(map.data(), x, y, 0);
}

uint32_t Word(const uint8_t *rgb)
{
    return (uint32_t)rgb[0] << 16 | (uint32_t)rgb[1] << 8 | rgb[2];
}

TEST_F(HeightmapTool, PreviewFrameKIsTheRenderersFrameK)
{
    Bytes heights((size_t)W * H);
    DrawDefaultHeightMap(heights.data());
    ASSERT_TRUE(WritePcxFile(In("qev.pcx").c_str(), heights.data(), W, H));
    for (int k : {1, 57}) {
        Args args = {"preview", In("qev.pcx"), In("frame.png")};
        if (k != 1)
            args.insert(args.begin() + 1, {"--frame", std::to_string(k)});
        ToolRun run = Run(args);
        ASSERT_EQ(run.status, 0) << run.output;
        int w = 0, h = 0, n = 0;
        uint8_t *rgb = stbi_load(In("frame.png").c_str(), &w, &h, &n, 3);
        ASSERT_NE(rgb, nullptr);
        ASSERT_EQ(w, W);
        ASSERT_EQ(h, H);
        std::vector<uint32_t> expected = RendererFrame(heights, k);
        int wrong = 0;
        for (size_t i = 0; i < expected.size(); i++)
            wrong += Word(rgb + 3 * i) != expected[i];
        stbi_image_free(rgb);
        EXPECT_EQ(wrong, 0) << "frame " << k;
    }
}

// The GIF holds frames A, A + N, ... up to B; its palette has every colour of
// the ramps' pure-channel band and every other one of the upper band, so a
// colour is off by at most one step of 2 in two channels.
TEST_F(HeightmapTool, PreviewFramesMakeAnAnimatedGif)
{
    Bytes heights;
    ToolRun run = PreviewThreeFrames(In("anim.gif"), &heights);
    ASSERT_EQ(run.status, 0) << run.output;
    Bytes gif = ReadBytes(In("anim.gif"));
    ASSERT_GT(gif.size(), 6u);
    EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
    int *delays = nullptr;
    int w = 0, h = 0, frames = 0, n = 0;
    uint8_t *rgba =
        stbi_load_gif_from_memory(gif.data(), (int)gif.size(), &delays, &w, &h, &frames, &n, 4);
    ASSERT_NE(rgba, nullptr);
    ASSERT_EQ(frames, 3);
    ASSERT_EQ(w, W);
    ASSERT_EQ(h, H);
    int k = 3;
    for (int f = 0; f < frames; f++, k += 5) {
        std::vector<uint32_t> expected = RendererFrame(heights, k);
        const uint8_t *frame = rgba + (size_t)f * W * H * 4;
        int worst = 0;
        for (size_t i = 0; i < expected.size(); i++)
            for (int c = 0; c < 3; c++)
                worst = std::max(worst, std::abs((int)frame[4 * i + c] -
                                                 (int)((expected[i] >> (16 - 8 * c)) & 0xFF)));
        EXPECT_LE(worst, 2) << "frame " << k;
        EXPECT_EQ(delays[f], 100) << "frame " << k << " at 10 frames a second";
    }
    stbi_image_free(rgba);
    stbi_image_free(delays);
}

// The WebP clip holds the same frames as the GIF would, each exact in full
// colour, shown as long as the GIF shows it, looping for ever.
TEST_F(HeightmapTool, PreviewFramesMakeALosslessWebpClip)
{
    Bytes heights;
    ToolRun run = PreviewThreeFrames(In("clip.webp"), &heights);
    ASSERT_EQ(run.status, 0) << run.output;
    Bytes clip = ReadBytes(In("clip.webp"));
    WebPData data = {clip.data(), clip.size()};
    WebPAnimDecoderOptions options;
    ASSERT_TRUE(WebPAnimDecoderOptionsInit(&options));
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder *decoder = WebPAnimDecoderNew(&data, &options);
    ASSERT_NE(decoder, nullptr);
    WebPAnimInfo info;
    ASSERT_TRUE(WebPAnimDecoderGetInfo(decoder, &info));
    EXPECT_EQ(info.canvas_width, (uint32_t)W);
    EXPECT_EQ(info.canvas_height, (uint32_t)H);
    EXPECT_EQ(info.loop_count, 0u) << "loops for ever";
    EXPECT_EQ(info.frame_count, 3u);
    int k = 3, f = 0;
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
        uint8_t *rgba = nullptr;
        int endsAt = 0;
        ASSERT_TRUE(WebPAnimDecoderGetNext(decoder, &rgba, &endsAt));
        std::vector<uint32_t> expected = RendererFrame(heights, k);
        int wrong = 0;
        for (size_t i = 0; i < expected.size(); i++)
            wrong += Word(rgba + 4 * i) != expected[i] || rgba[4 * i + 3] != 255;
        EXPECT_EQ(wrong, 0) << "frame " << k;
        EXPECT_EQ(endsAt, 100 * ++f) << "frame " << k << " at 10 frames a second";
        k += 5;
    }
    EXPECT_EQ(f, 3);
    WebPAnimDecoderDelete(decoder);
}

// A page or a logo is flat white on flat black: in the band, the default,
// both lie inside the lit range, where without it they are the black peaks
// and the red ground.
TEST_F(HeightmapTool, TheBandKeepsAPageLit)
{
    Bytes page =
        Image(W, H, [](int x, int y) { return (uint8_t)(x / 40 % 2 && y > 300 ? 0 : 255); });
    WriteBytes(In("page.pgm"), Pgm(W, H, page));
    Bytes exact = Convert(In("page.pgm"), {"--no-band"});
    Bytes banded = Convert(In("page.pgm"), {});
    ASSERT_EQ(banded.size(), page.size());
    EXPECT_EQ(exact, page);
    EXPECT_EQ(Convert(In("page.pgm"), {"--band"}), banded) << "--band is the default";
    for (size_t i = 0; i < page.size(); i++)
        ASSERT_EQ(banded[i], page[i] == 255 ? 254 : 1) << "pixel " << i;
}

// A picture that is not one the demo reads as it is gets previewed as its
// conversion with no options; the file written is the kind its name says.
TEST_F(HeightmapTool, PreviewConvertsOtherPicturesAndOutputsFollowTheirNames)
{
    Bytes grey = Image(40, 30, [](int x, int y) { return (uint8_t)(x * 6 + y * 2); });
    WriteBytes(In("small.pgm"), Pgm(40, 30, grey));
    ASSERT_EQ(Run({"convert", In("small.pgm"), In("small.pcx")}).status, 0);
    ASSERT_EQ(Run({"convert", In("small.pgm"), In("heights.png")}).status, 0);
    ToolRun direct = Run({"preview", "--frame", "7", In("small.pgm"), In("direct.png")});
    ASSERT_EQ(direct.status, 0) << direct.output;
    EXPECT_EQ(direct.output, "");
    ASSERT_EQ(Run({"preview", "--frame", "7", In("small.pcx"), In("twostep.png")}).status, 0);
    Bytes a = ReadBytes(In("direct.png")), b = ReadBytes(In("twostep.png"));
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);

    // convert into a .png: a grey picture of the very heights of the .pcx.
    int w = 0, h = 0, n = 0;
    uint8_t *png = stbi_load(In("heights.png").c_str(), &w, &h, &n, 0);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(n, 1);
    ASSERT_EQ(w * h, W * H);
    EXPECT_EQ(Bytes(png, png + W * H), ReadHeights(In("small.pcx")));
    stbi_image_free(png);

    // preview --frame into a .gif: a GIF of that one frame.
    ASSERT_EQ(Run({"preview", "--frame", "7", In("small.pcx"), In("one.gif")}).status, 0);
    Bytes gif = ReadBytes(In("one.gif"));
    ASSERT_GT(gif.size(), 6u);
    EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
}

// preview takes every option of convert and shows what qev-demo would: an
// image converted with them; a picture the demo reads as it is, as it is,
// unless an option other than the band's reshapes it.
TEST_F(HeightmapTool, PreviewTakesConvertsOptions)
{
    Bytes grey = Image(40, 30, [](int x, int y) { return (uint8_t)(x * 6 + y * 2); });
    WriteBytes(In("small.pgm"), Pgm(40, 30, grey));
    Bytes heights((size_t)W * H);
    DrawDefaultHeightMap(heights.data());
    ASSERT_TRUE(WritePcxFile(In("demo.pcx").c_str(), heights.data(), W, H));
    struct Case {
        const char *in;
        Args options;
        bool asItIs;  // rendered from in unchanged
    } cases[] = {
        {"small.pgm", {}, false},
        {"small.pgm", {"--no-band"}, false},
        {"small.pgm", {"--fit", "--invert", "--blur", "2", "--floor", "40"}, false},
        {"demo.pcx", {"--no-band"}, true},
        {"demo.pcx", {"--band"}, true},
        {"demo.pcx", {"--invert"}, false},
    };
    for (const Case &c : cases) {
        std::string what = std::string(c.in) + " " + (c.options.empty() ? "" : c.options[0]);
        std::string converted = In("converted.pcx");
        std::remove(converted.c_str());
        if (c.asItIs) {
            ASSERT_EQ(Run({"make", converted}).status, 0);
        } else {
            Args convert = {"convert"};
            convert.insert(convert.end(), c.options.begin(), c.options.end());
            convert.insert(convert.end(), {In(c.in), converted});
            ASSERT_EQ(Run(convert).status, 0) << what;
        }
        Args preview = {"preview", "--frame", "7"};
        preview.insert(preview.end(), c.options.begin(), c.options.end());
        preview.insert(preview.end(), {In(c.in), In("direct.png")});
        ToolRun run = Run(preview);
        ASSERT_EQ(run.status, 0) << what << ": " << run.output;
        ASSERT_EQ(Run({"preview", "--frame", "7", converted, In("twostep.png")}).status, 0);
        Bytes direct = ReadBytes(In("direct.png"));
        EXPECT_FALSE(direct.empty()) << what;
        EXPECT_EQ(direct, ReadBytes(In("twostep.png"))) << what;
    }
}

TEST_F(HeightmapTool, RefusalsSayWhyAndLeaveNoFileBehind)
{
    WriteBytes(In("text.png"), Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
    WriteBytes(In("empty.pgm"), Pgm(0, 0, {}));
    WriteBytes(In("grey.pgm"), Pgm(4, 3, Bytes(12, 100)));
    Bytes heights((size_t)W * H, 7);
    ASSERT_TRUE(WritePcxFile(In("whole.pcx").c_str(), heights.data(), W, H));
    Bytes whole = ReadBytes(In("whole.pcx"));
    WriteBytes(In("cut.pcx"), Bytes(whole.begin(), whole.begin() + 1000));
    Bytes noise(4096);
    for (size_t i = 0; i < noise.size(); i++)
        noise[i] = (uint8_t)(i * 2654435761u >> 13);
    WriteBytes(In("noise.pcx"), noise);
    // Inputs that are not files are refused at once: a FIFO with no writer
    // would hold the tool in open() for good.
    ASSERT_EQ(mkfifo(In("fifo.png").c_str(), 0644), 0);
    ASSERT_EQ(mkdir(In("folder.png").c_str(), 0755), 0);
    Args inputs = Files();

    struct Case {
        Args args;
        int status;
        std::string says;
    } cases[] = {
        {{"convert", In("missing.png"), In("out.pcx")}, 1, "cannot read"},
        {{"convert", In("text.png"), In("out.pcx")}, 1, NOT_AN_IMAGE},
        {{"preview", In("noise.pcx"), In("out.png")}, 1, NOT_AN_IMAGE},
        {{"convert", In("empty.pgm"), In("out.pcx")}, 1, "no pixels"},
        {{"convert", In("grey.pgm"), In("nowhere/out.pcx")}, 1, "there is no folder"},
        {{"make", In("nowhere/out.pcx")}, 1, "there is no folder"},
        {{"convert", "--floor", "200", "--ceiling", "100", In("grey.pgm"), In("out.pcx")},
         2,
         "--floor 200 lies above --ceiling 100"},
        {{"convert", "--floor", "300", In("grey.pgm"), In("out.pcx")}, 2, "0 to 255"},
        {{"convert", "--shiny", In("grey.pgm"), In("out.pcx")}, 2, "--help"},
        {{"convert", In("fifo.png"), In("out.pcx")},
         1,
         "cannot read " + In("fifo.png") + ": it is a FIFO, not a regular file"},
        {{"preview", In("fifo.png"), In("out.png")}, 1, "it is a FIFO, not a regular file"},
        {{"convert", "/dev/null", In("out.pcx")}, 1, "it is a character device"},
        {{"preview", In("folder.png"), In("out.png")}, 1, "it is a folder, not a regular file"},
        // An option is named as the user wrote it.
        {{"convert", "-bx", In("grey.pgm"), In("out.pcx")}, 2, "invalid option -- 'b'"},
        {{"convert", "--fit=3", In("grey.pgm"), In("out.pcx")}, 2, "option '--fit' takes no value"},
        {{"preview", In("whole.pcx"), In("out.png"), "--frame"},
         2,
         "option '--frame' needs a value"},
        {{"convert", "--shiny", In("grey.pgm"), In("out.pcx")}, 2, "unrecognized option '--shiny'"},
        {{"convert", "--frame", "3", In("grey.pgm"), In("out.pcx")},
         2,
         "--frame is an option of preview"},
        {{"preview", "--ceiling", "3", "--floor", "9", In("grey.pgm"), In("out.png")},
         2,
         "--floor 9 lies above --ceiling 3"},
        {{"convert", In("grey.pgm")}, 2, "two file names"},
        {{"preview", "--frame", "0", In("whole.pcx"), In("out.png")}, 2, "from 1 to"},
        {{"preview", "--frames", "5..2", In("whole.pcx"), In("out.gif")}, 2, "A <= B"},
        {{"preview", In("cut.pcx"), In("out.png")}, 1, "its pixel data ends early"},
        // The kind of file written follows the name, and the options must agree.
        {{"convert", In("grey.pgm"), In("out.gif")}, 2, "must end in .pcx"},
        {{"convert", In("grey.pgm"), In("out")}, 2, "must end in .pcx"},
        {{"make", In("out.png")}, 2, "must end in .pcx"},
        {{"preview", In("whole.pcx"), In("out.pcx")}, 2, "must end in .png, .gif or .webp"},
        {{"preview", "--frames", "1..5", In("whole.pcx"), In("out.png")},
         2,
         "must end in .gif or .webp"},
        {{"preview", "--fps", "10", In("whole.pcx"), In("out.png")}, 2, "--fps goes with a GIF"},
        {{"preview", "--frames", "1..2", "--fps", "60", In("whole.pcx"), In("out.gif")},
         2,
         "from 1 to 50"},
        {{"preview", In("missing.pcx"), In("out.png")}, 1, "cannot read"},
        {{"bake", In("out.pcx")}, 2, "unknown command"},
        {{}, 2, "no command"},
    };
    for (const Case &c : cases) {
        ToolRun run = Run(c.args);
        std::string what = c.args.empty() ? "(nothing)" : c.args[0] + " " + c.args[1];
        EXPECT_EQ(run.status, c.status) << what << ": " << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << what << ": " << run.output;
        EXPECT_EQ(run.output.rfind("qev_heightmap: ", 0), 0u) << what << ": " << run.output;
        EXPECT_EQ(Files(), inputs) << what;
    }
}

// A preview that cannot be written says the system's reason, whatever its
// kind. As root the tool runs as nobody, for whom the folder is closed.
TEST_F(HeightmapTool, APreviewThatCannotBeOpenedSaysWhy)
{
    Bytes heights((size_t)W * H, 100);
    ASSERT_TRUE(WritePcxFile(In("qev.pcx").c_str(), heights.data(), W, H));
    ASSERT_EQ(mkdir(In("closed").c_str(), 0555), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(chmod(In("qev.pcx").c_str(), 0644), 0);
    for (const char *name : {"p.png", "p.gif", "p.webp"}) {
        ChildCommand tool;
        tool.program = QEV_TOOL_PATH;
        tool.args = {"preview", In("qev.pcx"), In("closed/") + name};
        if (geteuid() == 0) {
            tool.args.insert(tool.args.begin(),
                             {"--reuid=65534", "--regid=65534", "--clear-groups", tool.program});
            tool.program = "/usr/bin/setpriv";
        }
        tool.mergeErrors = true;
        ChildResult run = RunChild(tool);
        EXPECT_EQ(run.status, 1) << name;
        EXPECT_EQ(run.output,
                  "qev_heightmap: cannot write " + In("closed/") + name + ": Permission denied\n");
    }
}

TEST_F(HeightmapTool, HelpExplainsTheOptions)
{
    ToolRun run = Run({"--help"});
    EXPECT_EQ(run.status, 0);
    for (const char *option : {"make", "convert", "preview", "--fit", "--fill", "--invert",
                               "--floor", "--ceiling", "--blur", "--frame", "--frames"})
        EXPECT_NE(run.output.find(option), std::string::npos) << option;
    EXPECT_EQ(Run({"convert", "--help"}).output, run.output);
}

// The text with every run of white space (and, in CMake's strings, every
// \n) made one space.
std::string JoinedLines(const std::string &text)
{
    std::string joined;
    for (size_t i = 0; i < text.size(); i++) {
        bool escape = text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n';
        bool space = escape || std::isspace((unsigned char)text[i]);
        if (!space)
            joined += text[i];
        else if (joined.empty() || joined.back() != ' ')
            joined += ' ';
        i += escape;
    }
    return joined;
}

// The lists of formats in text: "PNG, ... or X image", of upper-case names
// and WebP.
Args FormatLists(const std::string &text)
{
    Args lists;
    for (size_t at = text.find("PNG, "); at != std::string::npos; at = text.find("PNG, ", at + 1)) {
        size_t end = text.find(" image", at);
        std::string names = text.substr(at, end - at);
        if (end != std::string::npos &&
            names.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ, orWebP") == std::string::npos)
            lists.push_back(names + " image");
    }
    return lists;
}

// Every list of the formats the tool reads, wherever a user reads one, is
// the tool's own: the man pages, the package's description (as the package
// build has it), the READMEs. The web page's list, of what a browser
// decodes, is another.
TEST(FormatList, EveryDocumentNamesTheFormatsTheToolReads)
{
    struct Document {
        const char *folder, *name;
    } documents[] = {
        {QEV_SOURCE_DIR, "packaging/man/qev_heightmap.1"},
        {QEV_SOURCE_DIR, "packaging/man/qev-demo.6"},
        {QEV_SOURCE_DIR, "README.md"},
        {QEV_SOURCE_DIR, "packaging/windows/README.txt.in"},
        {QEV_BUILD_DIR, "CPackConfig.cmake"},
    };
    for (const Document &d : documents) {
        std::string path = std::string(d.folder) + "/" + d.name;
        Bytes bytes = ReadBytes(path);
        ASSERT_FALSE(bytes.empty()) << path;
        Args lists = FormatLists(JoinedLines(std::string(bytes.begin(), bytes.end())));
        EXPECT_FALSE(lists.empty()) << path << " names no formats";
        for (const std::string &list : lists)
            EXPECT_EQ(list, IMAGE_FORMATS " image") << path;
    }
}

}  // namespace
