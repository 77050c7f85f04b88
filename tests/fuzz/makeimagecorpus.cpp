// Writes the image fuzzer's seeds into a folder: small pictures of each
// format and layout the tool reads (and PNGs with text chunks and with data
// after the picture, a PCX whose stream ends before its palette, and an
// animated WebP, which it refuses; HEIC and AVIF, 8 and 10 bits, with
// alpha, turned, mirrored, a grid of tiles, and a sequence's file type), each
// behind the four bytes that pick convert's options, made by the test
// suite's own fixture writers.
// usage: qev_makeimagecorpus FOLDER
#include <cstdio>
#include <string>

#include "corpusfile.h"
#include "heiffixtures.h"
#include "imagefixtures.h"

static const int SW = 17;  // odd sizes: partial interlace passes and padding
static const int SH = 13;

static Samples Pattern(int channels, int maxval)
{
    Samples s((size_t)SW * SH * channels);
    for (size_t i = 0; i < s.size(); i++)
        s[i] = (uint16_t)(i * 2654435761u % (unsigned)(maxval + 1));
    return s;
}

static bool Write(const std::string &path, const Bytes &options, const Bytes &image)
{
    return WriteCorpusFile("qev_makeimagecorpus", path, Joined(options, image));
}

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qev_makeimagecorpus FOLDER\n");
        return 2;
    }
    std::string dir = argv[1] + std::string("/");
    Samples grey = Pattern(1, 255);
    Bytes grey8(grey.begin(), grey.end());
    Bytes fill = {0, 0, 255, 0}, fit = {1 | 2 | 4, 20, 200, 0};  // fit, invert, blur 1
    Bytes band = {16, 0, 255, 0};
    // A small target (80 x 60): a picture twice as large is decoded at a scale.
    Bytes small = {0, 0, 255, 1};
    const int LW = 200, LH = 168;
    Bytes large((size_t)LW * LH);
    for (size_t i = 0; i < large.size(); i++)
        large[i] = (uint8_t)(i % LW + i / LW);
    Bytes pngRows;
    for (int y = 0; y < SH; y++) {
        pngRows.push_back(0);
        pngRows.insert(pngRows.end(), grey8.begin() + y * SW, grey8.begin() + (y + 1) * SW);
    }
    Bytes pcxPalette(768), rgb8((size_t)SW * SH * 3);
    for (size_t i = 0; i < pcxPalette.size(); i++)
        pcxPalette[i] = (uint8_t)(i * 7);
    for (size_t i = 0; i < rgb8.size(); i++)
        rgb8[i] = (uint8_t)(i * 2654435761u >> 11);
    Bytes rows24(((SW * 3 + 3) / 4 * 4) * SH, 0x55);
    Bytes palette = {0, 0, 0, 0, 90, 90, 90, 0, 180, 180, 180, 0, 255, 255, 255, 0};
    Bytes rows4(((SW * 4 + 31) / 32 * 4) * SH, 0x21);
    Bytes masks565 = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
    Bytes rows16(((SW * 2 + 3) / 4 * 4) * SH, 0x9C);
    // A paletted PCX whose stream stops three lines short of the picture,
    // with its palette right after: the palette must not be read as pixels.
    Bytes shortPcx = PcxFile(SW, SH - 3, 1, grey8, pcxPalette);
    PutLe(&shortPcx, 10, SH - 1, 2);
    GifSpec gif = {SW + 4, SH + 2, {0, 60, 120, 250}, 2, 1, SW, SH, true, 3, Bytes(SW * SH, 1)};
    for (size_t i = 0; i < gif.indices.size(); i++)
        gif.indices[i] = (uint8_t)(i % 4);
    Bytes rgba((size_t)SW * SH * 4), opaque((size_t)SW * SH * 4);
    for (size_t i = 0; i < rgba.size(); i++) {
        rgba[i] = (uint8_t)(i * 2654435761u >> 13);
        opaque[i] = i % 4 == 3 ? 255 : rgba[i];
    }
    Samples heifRgb = Pattern(3, 255), heifRgba = Pattern(4, 255), heif10 = Pattern(3, 1023);
    HeifTile tile =
        HeifTileOf(HeifFile({16, 16, 8, false, false, false, 1}, Pattern(3, 255)), 16, 16);
    HeifGrid grid = {2, 2, 30, 20, {tile}, {0, 0, 0, 0}};
    grid.rotation = 1;
    Bytes sequence = Joined(HeifFileType("msf1", {"msf1", "hevc"}), HeifBox("moov", Bytes(8, 0)));
    bool ok =
        Write(dir + "lossy.heic", fill, HeifFile({SW, SH, 8, false, false, false, 1}, heifRgb)) &&
        Write(dir + "lossy.avif", fit, HeifFile({SW, SH, 8, false, true, false, 1}, heifRgb)) &&
        Write(dir + "mirrored.heic", band,
              HeifFile({SW, SH, 8, false, false, false, 2}, heifRgb)) &&
        Write(dir + "10-bit.heic", band, HeifFile({SW, SH, 10, false, false, true, 1}, heif10)) &&
        Write(dir + "alpha.heic", fill, HeifFile({SW, SH, 8, true, false, true, 1}, heifRgba)) &&
        Write(dir + "turned.avif", small,
              HeifFile({SW + 1, SH + 1, 8, false, true, true, 6}, Pattern(3, 255))) &&
        Write(dir + "grid.heic", fit, HeifGridFile(grid)) &&
        Write(dir + "sequence.heics", fill, sequence) &&
        Write(dir + "lossless-alpha.webp", fill, WebpFile(SW, SH, rgba, true)) &&
        Write(dir + "lossy.webp", fit, WebpFile(SW, SH, opaque, false)) &&
        Write(dir + "lossy-alpha.webp", band, WebpFile(SW, SH, rgba, false)) &&
        Write(dir + "animated.webp", fill, AnimatedWebpFile(SW, SH, {10, 200}, 40)) &&
        Write(dir + "grey.png", fill, PngFile(SW, SH, PNG_COLOR_TYPE_GRAY, 8, false, grey)) &&
        Write(dir + "grey2.png", fit,
              PngFile(SW, SH, PNG_COLOR_TYPE_GRAY, 2, false, Pattern(1, 3))) &&
        Write(dir + "rgba16-interlaced.png", fill,
              PngFile(SW, SH, PNG_COLOR_TYPE_RGBA, 16, true, Pattern(4, 65535))) &&
        Write(dir + "grey-alpha.png", fit,
              PngFile(SW, SH, PNG_COLOR_TYPE_GRAY_ALPHA, 8, true, Pattern(2, 255))) &&
        Write(dir + "grey.jpg", fill, JpegFile(SW, SH, 1, grey8, false)) &&
        Write(dir + "rgb-progressive.jpg", fit,
              JpegFile(SW, SH, 3, Bytes((size_t)SW * SH * 3, 0x70), true, 80)) &&
        Write(dir + "many-scans.jpg", fill, JpegFile(SW, SH, 1, grey8, false, 90, ManyScans())) &&
        Write(dir + "turned-scaled.jpg", small,
              JpegFile(LW, LH, 1, large, false, 90, {}, ExifBlock(8, true))) &&
        Write(dir + "app1-flood.jpg", small,
              JpegWithApp1Flood(JpegFile(SW, SH, 1, grey8, false, 90, {}, ExifBlock(6, false)), 40,
                                1000)) &&
        Write(dir + "interlaced-transparent.gif", fit, GifFile(gif)) &&
        Write(dir + "24.bmp", fill, BmpFile({SW, SH, 24, 0, 40, {}, rows24, 0})) &&
        Write(dir + "4-palette-topdown.bmp", fit,
              BmpFile({SW, -SH, 4, 0, 40, palette, rows4, 4})) &&
        Write(dir + "565.bmp", fill, BmpFile({SW, SH, 16, 3, 40, masks565, rows16, 0})) &&
        Write(dir + "8.pgm", fill, PgmFile(SW, SH, 255, grey)) &&
        Write(dir + "16.pgm", fit, PgmFile(SW, SH, 65535, Pattern(1, 65535))) &&
        Write(dir + "plain.pgm", fill, PgmFile(SW, SH, 15, Pattern(1, 15), true)) &&
        Write(dir + "paletted.pcx", band, PcxFile(SW, SH, 1, grey8, pcxPalette, SW + 1)) &&
        Write(dir + "24.pcx", fit, PcxFile(SW, SH, 3, rgb8, {})) &&
        Write(dir + "short-stream.pcx", fill, shortPcx) &&
        Write(dir + "ancillary.png", fill,
              RawPng(SW, SH, PNG_COLOR_TYPE_GRAY, {CompressedText(65536), CompressedText(300)},
                     pngRows)) &&
        Write(dir + "trailing.png", band, RawPng(SW, SH, PNG_COLOR_TYPE_GRAY, {}, pngRows, 65536));
    return ok ? 0 : 1;
}
