// Small image files made in memory for the picture tool's tests and the
// image fuzzer's seeds: PNG, JPEG, GIF and WebP through their own
// libraries' writers, BMP, PGM and PCX byte by byte, and the damage done to
// them.
#ifndef QEV_IMAGEFIXTURES_H
#define QEV_IMAGEFIXTURES_H

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "heightmap/pcx.h"

typedef std::vector<uint8_t> Bytes;
typedef std::vector<uint16_t> Samples;

inline Bytes Text(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

inline Bytes Cut(const Bytes &b, size_t length)
{
    return Bytes(b.begin(), b.begin() + (long)std::min(length, b.size()));
}

inline Bytes Joined(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A PGM: binary (P5) with one or two bytes a sample, or plain (P2).
inline Bytes PgmFile(int width, int height, int maxval, const Samples &samples, bool plain = false)
{
    std::string head = std::string(plain ? "P2" : "P5") + "\n# made by a test\n" +
                       std::to_string(width) + " " + std::to_string(height) + "\n" +
                       std::to_string(maxval) + "\n";
    Bytes b = Text(head);
    for (uint16_t v : samples) {
        if (plain) {
            Bytes number = Text(std::to_string(v) + " ");
            b.insert(b.end(), number.begin(), number.end());
        } else if (maxval > 255) {
            b.push_back((uint8_t)(v >> 8));
            b.push_back((uint8_t)v);
        } else {
            b.push_back((uint8_t)v);
        }
    }
    return b;
}

inline void PutLe(Bytes *b, size_t at, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        (*b)[at + i] = (uint8_t)(v >> (8 * i));
}

// A BMP with a 40-byte (or larger) information header, the given masks or
// colour table after it, and rows as given (already padded to four bytes).
struct BmpSpec {
    int32_t width, height;  // negative height: top-down
    int bits;
    uint32_t compression;
    uint32_t headerSize;
    Bytes table;  // masks or colour table, right after the information header
    Bytes rows;
    uint32_t colours;  // biClrUsed
};

inline Bytes BmpFile(const BmpSpec &s)
{
    size_t pixelsAt = 14 + s.headerSize + s.table.size();
    Bytes b(pixelsAt, 0);
    b[0] = 'B';
    b[1] = 'M';
    PutLe(&b, 2, (uint32_t)(pixelsAt + s.rows.size()), 4);
    PutLe(&b, 10, (uint32_t)pixelsAt, 4);
    PutLe(&b, 14, s.headerSize, 4);
    PutLe(&b, 18, (uint32_t)s.width, 4);
    PutLe(&b, 22, (uint32_t)s.height, 4);
    PutLe(&b, 26, 1, 2);
    PutLe(&b, 28, (uint32_t)s.bits, 2);
    PutLe(&b, 30, s.compression, 4);
    PutLe(&b, 34, (uint32_t)s.rows.size(), 4);
    PutLe(&b, 46, s.colours, 4);
    std::copy(s.table.begin(), s.table.end(), b.begin() + 14 + s.headerSize);
    b.insert(b.end(), s.rows.begin(), s.rows.end());
    return b;
}

inline void AppendToBytes(png_structp png, png_bytep data, png_size_t length)
{
    Bytes *out = (Bytes *)png_get_io_ptr(png);
    out->insert(out->end(), data, data + length);
}

inline void NoFlush(png_structp)
{
}

// A PNG of the given colour type (no palette) and depth; samples holds each
// pixel's channels, row-major. Depths below 8 are for grey only.
inline Bytes PngFile(int width, int height, int colourType, int depth, bool interlaced,
                     const Samples &samples)
{
    int channels = colourType == PNG_COLOR_TYPE_GRAY         ? 1
                   : colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                   : colourType == PNG_COLOR_TYPE_RGB        ? 3
                                                             : 4;
    size_t rowBytes = ((size_t)width * channels * depth + 7) / 8;
    std::vector<Bytes> rows((size_t)height, Bytes(rowBytes, 0));
    for (int y = 0; y < height; y++) {
        for (int i = 0; i < width * channels; i++) {
            uint16_t v = samples[(size_t)y * width * channels + i];
            Bytes &row = rows[(size_t)y];
            if (depth == 16) {
                row[2 * i] = (uint8_t)(v >> 8);
                row[2 * i + 1] = (uint8_t)v;
            } else if (depth == 8) {
                row[i] = (uint8_t)v;
            } else {
                int bit = i * depth;
                row[bit / 8] |= (uint8_t)(v << (8 - depth - bit % 8));
            }
        }
    }
    std::vector<png_bytep> pointers;
    pointers.reserve(rows.size());
    for (Bytes &r : rows)
        pointers.push_back(r.data());
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return Bytes();
    }
    png_set_write_fn(png, &out, AppendToBytes, NoFlush);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, depth, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Where a PNG's first chunk of the given type starts (its length field).
inline size_t PngChunk(const Bytes &png, const char *type)
{
    for (size_t at = 8; at + 8 <= png.size();) {
        uint32_t length =
            (uint32_t)png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
        if (std::memcmp(&png[at + 4], type, 4) == 0)
            return at;
        at += 12 + length;
    }
    return png.size();
}

// A PNG whose first IDAT is damaged: its checksum changed, or (fixCrc) its
// compressed stream's method changed and the checksum made right again, so
// that only the stream is broken.
inline Bytes PngWithBadIdat(Bytes png, bool fixCrc)
{
    size_t at = PngChunk(png, "IDAT");
    uint32_t length = (uint32_t)png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    if (!fixCrc) {
        png[at + 8 + length] ^= 0x55;
    } else {
        png[at + 8] ^= 0x0F;  // the zlib header's method: no longer deflate
        uint32_t crc = (uint32_t)crc32(0, &png[at + 4], length + 4);
        for (int i = 0; i < 4; i++)
            png[at + 8 + length + i] = (uint8_t)(crc >> (24 - 8 * i));
    }
    return png;
}

// One PNG chunk: length, type, data and checksum.
inline Bytes PngChunkBytes(const char *type, const Bytes &data)
{
    Bytes b;
    for (int i = 3; i >= 0; i--)
        b.push_back((uint8_t)(data.size() >> (8 * i)));
    for (int i = 0; i < 4; i++)
        b.push_back((uint8_t)type[i]);
    b.insert(b.end(), data.begin(), data.end());
    uint32_t crc = (uint32_t)crc32(0, &b[4], (uInt)(data.size() + 4));
    for (int i = 3; i >= 0; i--)
        b.push_back((uint8_t)(crc >> (8 * i)));
    return b;
}

// The zlib stream of data followed by `zeros` zero bytes, made a megabyte at
// a time (a gigabyte of zeros is a megabyte of stream).
inline Bytes ZlibStream(const Bytes &data, size_t zeros)
{
    z_stream z;
    std::memset(&z, 0, sizeof z);
    deflateInit(&z, 9);
    Bytes out, chunk(1 << 16);
    Bytes block(1 << 20, 0);
    auto feed = [&](const uint8_t *in, size_t n, int flush) {
        z.next_in = (Bytef *)in;
        z.avail_in = (uInt)n;
        do {
            z.next_out = chunk.data();
            z.avail_out = (uInt)chunk.size();
            deflate(&z, flush);
            out.insert(out.end(), chunk.begin(), chunk.end() - z.avail_out);
        } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
    };
    feed(data.data(), data.size(), Z_NO_FLUSH);
    for (; zeros > block.size(); zeros -= block.size())
        feed(block.data(), block.size(), Z_NO_FLUSH);
    feed(block.data(), zeros, Z_FINISH);
    deflateEnd(&z);
    return out;
}

// A PNG put together chunk by chunk: IHDR of the given type (8 bits a
// sample), the chunks given, and one IDAT of the rows (each with its filter
// byte 0) followed in the same stream by `trailing` zero bytes.
inline Bytes RawPng(int width, int height, int colourType, const std::vector<Bytes> &chunks,
                    const Bytes &rows, size_t trailing = 0)
{
    Bytes ihdr(13, 0);
    for (int i = 0; i < 4; i++) {
        ihdr[3 - i] = (uint8_t)(width >> (8 * i));
        ihdr[7 - i] = (uint8_t)(height >> (8 * i));
    }
    ihdr[8] = 8;
    ihdr[9] = (uint8_t)colourType;
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto add = [&png](const Bytes &b) { png.insert(png.end(), b.begin(), b.end()); };
    add(PngChunkBytes("IHDR", ihdr));
    for (const Bytes &c : chunks)
        add(c);
    add(PngChunkBytes("IDAT", ZlibStream(rows, trailing)));
    add(PngChunkBytes("IEND", {}));
    return png;
}

// A zTXt chunk whose text unpacks to `bytes` spaces.
inline Bytes CompressedText(size_t bytes)
{
    Bytes data = {'N', 'o', 't', 'e', 0, 0};  // keyword, its end, the method
    Bytes text = ZlibStream(Bytes(1, ' '), bytes - 1);
    data.insert(data.end(), text.begin(), text.end());
    return PngChunkBytes("zTXt", data);
}

// A grey progressive scan script of 128 scans, every one of them valid: the
// DC first, each AC coefficient alone at half precision, then each refined.
inline std::vector<jpeg_scan_info> ManyScans()
{
    std::vector<jpeg_scan_info> scans;
    scans.push_back({1, {0, 0, 0, 0}, 0, 0, 0, 1});
    for (int refine = 0; refine < 2; refine++)
        for (int k = 1; k < 64; k++)
            scans.push_back({1, {0, 0, 0, 0}, k, k, refine, 1 - refine});
    scans.push_back({1, {0, 0, 0, 0}, 0, 0, 1, 0});
    return scans;
}

// A JPEG being made by libjpeg in memory. It must stay where it is between
// StartJpeg and FinishJpeg: libjpeg keeps pointers to buffer and size.
struct JpegWriter {
    jpeg_compress_struct c;
    jpeg_error_mgr errors;
    unsigned char *buffer;
    unsigned long size;
};

// Sets up a JPEG of width x height samples of `components` in `space`, with
// libjpeg's defaults; the caller sets what else it wants, then starts it.
inline void StartJpeg(JpegWriter *w, int width, int height, int components, J_COLOR_SPACE space)
{
    w->c.err = jpeg_std_error(&w->errors);
    jpeg_create_compress(&w->c);
    w->buffer = NULL;
    w->size = 0;
    jpeg_mem_dest(&w->c, &w->buffer, &w->size);
    w->c.image_width = (JDIMENSION)width;
    w->c.image_height = (JDIMENSION)height;
    w->c.input_components = components;
    w->c.in_color_space = space;
    jpeg_set_defaults(&w->c);
}

// Writes every row of samples into a started JPEG and ends it: its bytes.
inline Bytes FinishJpeg(JpegWriter *w, const Bytes &samples)
{
    size_t rowBytes = (size_t)w->c.image_width * (size_t)w->c.input_components;
    while (w->c.next_scanline < w->c.image_height) {
        JSAMPROW row = (JSAMPROW)&samples[(size_t)w->c.next_scanline * rowBytes];
        jpeg_write_scanlines(&w->c, &row, 1);
    }
    jpeg_finish_compress(&w->c);
    jpeg_destroy_compress(&w->c);
    Bytes out(w->buffer, w->buffer + w->size);
    free(w->buffer);
    return out;
}

// A JPEG of grey (components 1) or RGB (3) samples; a grey one may take a
// scan script of its own; exif, when given, goes in an APP1 marker.
inline Bytes JpegFile(int width, int height, int components, const Bytes &samples, bool progressive,
                      int quality = 95, const std::vector<jpeg_scan_info> &script = {},
                      const Bytes &exif = {})
{
    JpegWriter w;
    StartJpeg(&w, width, height, components, components == 1 ? JCS_GRAYSCALE : JCS_RGB);
    jpeg_set_quality(&w.c, quality, TRUE);
    if (progressive)
        jpeg_simple_progression(&w.c);
    if (!script.empty()) {
        w.c.scan_info = script.data();
        w.c.num_scans = (int)script.size();
    }
    jpeg_start_compress(&w.c, TRUE);
    if (!exif.empty())
        jpeg_write_marker(&w.c, JPEG_APP0 + 1, exif.data(), (unsigned)exif.size());
    return FinishJpeg(&w, samples);
}

// A four-ink JPEG of CMYK samples (stored as given, as Adobe's programs
// store them: inverted), coded as CMYK or as YCCK; libjpeg marks either
// with Adobe's marker.
inline Bytes InkJpegFile(int width, int height, const Bytes &cmyk, bool ycck)
{
    JpegWriter w;
    StartJpeg(&w, width, height, 4, JCS_CMYK);
    jpeg_set_colorspace(&w.c, ycck ? JCS_YCCK : JCS_CMYK);
    jpeg_set_quality(&w.c, 100, TRUE);
    jpeg_start_compress(&w.c, TRUE);
    return FinishJpeg(&w, cmyk);
}

inline int AppendGifBytes(GifFileType *gif, const GifByteType *data, int length)
{
    Bytes *out = (Bytes *)gif->UserData;
    out->insert(out->end(), data, data + length);
    return length;
}

// A GIF: a screen of the given size with a colour table of greys (entry i is
// grey palette[i]), and one image of indices placed at (left, top), written
// in interlaced row order when asked. transparent: an index, or -1.
struct GifSpec {
    int screenWidth, screenHeight;
    Bytes palette;  // grey levels, a power of two of them
    int left, top, width, height;
    bool interlaced;
    int transparent;
    Bytes indices;  // width * height, row-major
};

inline Bytes GifFile(const GifSpec &s)
{
    Bytes out;
    int error = 0;
    GifFileType *gif = EGifOpen(&out, AppendGifBytes, &error);
    ColorMapObject *map = GifMakeMapObject((int)s.palette.size(), NULL);
    for (size_t i = 0; i < s.palette.size(); i++)
        map->Colors[i].Red = map->Colors[i].Green = map->Colors[i].Blue = s.palette[i];
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, s.screenWidth, s.screenHeight, 8, 0, map);
    if (s.transparent >= 0) {
        GraphicsControlBlock control = {DISPOSE_DO_NOT, false, 0, s.transparent};
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
    }
    EGifPutImageDesc(gif, s.left, s.top, s.width, s.height, s.interlaced, NULL);
    static const int START[4] = {0, 4, 2, 1}, STEP[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < (s.interlaced ? 4 : 1); pass++) {
        int start = s.interlaced ? START[pass] : 0, step = s.interlaced ? STEP[pass] : 1;
        for (int y = start; y < s.height; y += step)
            EGifPutLine(gif, (GifPixelType *)&s.indices[(size_t)y * s.width], s.width);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// A still WebP of width x height RGBA pixels, lossless or lossy at quality
// 90 (alpha, where not all opaque, kept exactly either way).
inline Bytes WebpFile(int width, int height, const Bytes &rgba, bool lossless)
{
    uint8_t *data = NULL;
    size_t size = lossless ? WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &data)
                           : WebPEncodeRGBA(rgba.data(), width, height, width * 4, 90, &data);
    Bytes out(data, data + size);
    WebPFree(data);
    return out;
}

// An animated WebP of width x height frames, each all of one grey, shown
// delayMs each, lossless.
inline Bytes AnimatedWebpFile(int width, int height, const Bytes &greys, int delayMs)
{
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    WebPAnimEncoder *encoder = WebPAnimEncoderNew(width, height, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    WebPPicture picture;
    WebPPictureInit(&picture);
    picture.use_argb = 1;
    picture.width = width;
    picture.height = height;
    WebPPictureAlloc(&picture);
    for (size_t i = 0; i < greys.size(); i++) {
        for (int p = 0; p < width * height; p++)
            picture.argb[p] = 0xFF000000u | greys[i] * 0x010101u;
        WebPAnimEncoderAdd(encoder, &picture, (int)i * delayMs, &config);
    }
    WebPAnimEncoderAdd(encoder, NULL, (int)greys.size() * delayMs, NULL);
    WebPData data;
    WebPDataInit(&data);
    WebPAnimEncoderAssemble(encoder, &data);
    Bytes out(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    WebPPictureFree(&picture);
    WebPAnimEncoderDelete(encoder);
    return out;
}

// An EXIF block ("Exif\0\0" and a TIFF header) whose first directory holds
// one entry, the orientation, in either byte order; ifdOffset puts the
// directory elsewhere (past the end, for a damaged block).
inline Bytes ExifBlock(int orientation, bool little, uint32_t ifdOffset = 8)
{
    auto put16 = [little](Bytes *b, unsigned v) {
        b->push_back((uint8_t)(little ? v : v >> 8));
        b->push_back((uint8_t)(little ? v >> 8 : v));
    };
    auto put32 = [&](Bytes *b, uint32_t v) {
        put16(b, little ? v & 0xFFFF : v >> 16);
        put16(b, little ? v >> 16 : v & 0xFFFF);
    };
    Bytes b = {
        'E', 'x', 'i', 'f', 0, 0, (uint8_t)(little ? 'I' : 'M'), (uint8_t)(little ? 'I' : 'M')};
    put16(&b, 42);
    put32(&b, ifdOffset);
    put16(&b, 1);       // one entry
    put16(&b, 0x0112);  // orientation
    put16(&b, 3);       // SHORT
    put32(&b, 1);       // one value
    put16(&b, (unsigned)orientation);
    put16(&b, 0);
    put32(&b, 0);  // no next directory
    return b;
}

// A marker flood, in parts: jpeg's head (SOI, and its APP0 and first APP1
// when it has them), one APP1 segment of dataBytes (at most 65533) holding an
// Exif block that says orientation 3, to repeat, and the rest of jpeg.
struct JpegFlood {
    Bytes head, segment, rest;
};

inline JpegFlood JpegFloodParts(const Bytes &jpeg, size_t dataBytes)
{
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF &&
           (jpeg[at + 1] == 0xE0 || jpeg[at + 1] == 0xE1))
        at += 2 + ((size_t)jpeg[at + 2] << 8 | jpeg[at + 3]);
    Bytes block = ExifBlock(3, true);
    block.resize(dataBytes, 0);
    JpegFlood flood;
    flood.head.assign(jpeg.begin(), jpeg.begin() + (long)at);
    flood.segment = {0xFF, 0xE1, (uint8_t)((dataBytes + 2) >> 8), (uint8_t)(dataBytes + 2)};
    flood.segment.insert(flood.segment.end(), block.begin(), block.end());
    flood.rest.assign(jpeg.begin() + (long)at, jpeg.end());
    return flood;
}

// jpeg with count of those segments after its head.
inline Bytes JpegWithApp1Flood(const Bytes &jpeg, int count, size_t dataBytes)
{
    JpegFlood flood = JpegFloodParts(jpeg, dataBytes);
    Bytes out = flood.head;
    for (int i = 0; i < count; i++)
        out.insert(out.end(), flood.segment.begin(), flood.segment.end());
    out.insert(out.end(), flood.rest.begin(), flood.rest.end());
    return out;
}

// A PCX as other programs write one: 8 bits a sample in `planes` planes (1
// with a palette of 256 RGB colours after the pixels, or 3: red, green and
// blue lines in turn), each plane line lineBytes long (width or more), run
// length encoded plane line by plane line. samples: width * height * planes
// values, each pixel's planes together.
inline Bytes PcxFile(int width, int height, int planes, const Bytes &samples, const Bytes &palette,
                     int lineBytes = 0, int bits = 8, int version = 5)
{
    PcxHeader header = GreyPcxHeader(width, height);
    header.version = version;
    header.bitsPerPixel = bits;
    header.planes = planes;
    header.lineBytes = lineBytes ? lineBytes : width;
    lineBytes = (int)header.lineBytes;
    Bytes b(PCX_HEADER_SIZE);
    FillPcxHeader(&header, b.data());
    for (int y = 0; y < height; y++) {
        for (int p = 0; p < planes; p++) {
            Bytes line((size_t)lineBytes, 0);
            for (int x = 0; x < width && x < lineBytes; x++)
                line[(size_t)x] = samples[((size_t)y * width + x) * planes + p];
            for (size_t x = 0; x < line.size();) {
                size_t run = 1;
                while (x + run < line.size() && run < 63 && line[x + run] == line[x])
                    run++;
                if (run > 1 || line[x] >= 0xC0)
                    b.push_back((uint8_t)(0xC0 | run));
                b.push_back(line[x]);
                x += run;
            }
        }
    }
    if (!palette.empty()) {
        b.push_back(PCX_PALETTE_MARK);
        b.insert(b.end(), palette.begin(), palette.end());
    }
    return b;
}

#endif
