// HEIF files made in memory for the HEIF reader's tests and the image
// fuzzer's seeds: still pictures through libheif's own encoders (x265 for
// HEIC, libaom for AVIF), with an orientation libheif writes as 'irot' and
// 'imir'; and, box by box, what libheif does not write: grids of tiles
// (made of tiles libheif encoded) and image sequences' file types.
#ifndef QEV_HEIFFIXTURES_H
#define QEV_HEIFFIXTURES_H

#include <libheif/heif.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imagefixtures.h"

struct HeifSpec {
    int width, height;
    int bits;  // 8, 10 or 12
    bool alpha;
    bool avif;
    bool lossless;    // 4:4:4 as RGB, so that every sample comes back as it was
    int orientation;  // 1 to 8, as EXIF's
};

inline heif_error AppendHeifBytes(heif_context *, const void *data, size_t size, void *userdata)
{
    Bytes *out = (Bytes *)userdata;
    out->insert(out->end(), (const uint8_t *)data, (const uint8_t *)data + size);
    heif_error ok = {heif_error_Ok, heif_suberror_Unspecified, "written"};
    return ok;
}

inline void PutHeifSamples(heif_image *image, const HeifSpec &s, const Samples &samples)
{
    int stride = 0, channels = s.alpha ? 4 : 3;
    uint8_t *plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < s.height; y++) {
        for (int i = 0; i < s.width * channels; i++) {
            uint16_t v = samples[(size_t)y * s.width * channels + i];
            if (s.bits > 8) {
                plane[(size_t)y * stride + 2 * i] = (uint8_t)v;
                plane[(size_t)y * stride + 2 * i + 1] = (uint8_t)(v >> 8);
            } else {
                plane[(size_t)y * stride + i] = (uint8_t)v;
            }
        }
    }
}

// samples: each pixel's R, G, B (and A) of s.bits bits, row-major. Empty
// when libheif cannot make the file.
inline Bytes HeifFile(const HeifSpec &s, const Samples &samples)
{
    Bytes out;
    heif_context *context = heif_context_alloc();
    heif_encoder *encoder = NULL;
    heif_image *image = NULL;
    heif_chroma chroma =
        s.bits > 8
            ? (s.alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
            : (s.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_compression_format format = s.avif ? heif_compression_AV1 : heif_compression_HEVC;
    heif_encoding_options *options = heif_encoding_options_alloc();
    heif_color_profile_nclx *nclx = heif_nclx_color_profile_alloc();
    if (heif_context_get_encoder_for_format(context, format, &encoder).code == heif_error_Ok &&
        heif_image_create(s.width, s.height, heif_colorspace_RGB, chroma, &image).code ==
            heif_error_Ok &&
        heif_image_add_plane(image, heif_channel_interleaved, s.width, s.height, s.bits).code ==
            heif_error_Ok) {
        PutHeifSamples(image, s, samples);
        if (s.lossless) {
            heif_encoder_set_lossless(encoder, 1);
            heif_encoder_set_parameter_string(encoder, "chroma", "444");
            nclx->matrix_coefficients = heif_matrix_coefficients_RGB_GBR;
            nclx->full_range_flag = 1;
            // On the image, whose profile libheif's conversion to the
            // encoder's input follows, and in the file.
            heif_image_set_nclx_color_profile(image, nclx);
            options->output_nclx_profile = nclx;
            // Written, so that a decoder knows the samples are RGB.
            options->macOS_compatibility_workaround_no_nclx_profile = 0;
        } else {
            heif_encoder_set_lossy_quality(encoder, 90);
        }
        options->image_orientation = (heif_orientation)s.orientation;
        heif_writer writer = {1, AppendHeifBytes};
        if (heif_context_encode_image(context, image, encoder, options, NULL).code !=
                heif_error_Ok ||
            heif_context_write(context, &writer, &out).code != heif_error_Ok)
            out.clear();
    }
    heif_nclx_color_profile_free(nclx);
    heif_encoding_options_free(options);
    heif_image_release(image);
    if (encoder)
        heif_encoder_release(encoder);
    heif_context_free(context);
    return out;
}

inline uint32_t HeifBig32(const Bytes &b, size_t at)
{
    return (uint32_t)b[at] << 24 | (uint32_t)b[at + 1] << 16 | (uint32_t)b[at + 2] << 8 | b[at + 3];
}

// The first box of type among the boxes in [from, end) of b (32-bit sizes,
// as libheif writes them): its start, or b.size() when there is none.
inline size_t FindHeifBox(const Bytes &b, size_t from, size_t end, const char *type)
{
    for (size_t at = from; at + 8 <= end && HeifBig32(b, at) >= 8; at += HeifBig32(b, at))
        if (std::memcmp(&b[at + 4], type, 4) == 0)
            return at;
    return b.size();
}

// One tile of a grid: an HEVC picture's configuration box (hvcC, whole), its
// colour box (colr, whole, which says RGB of a lossless one) and its coded
// data, and the size its 'ispe' declares.
struct HeifTile {
    Bytes config;
    Bytes colour;
    Bytes data;
    uint32_t width, height;
};

// The tile in a one-picture HEIC that libheif wrote (no alpha, no
// thumbnail: its mdat holds that picture's data and nothing else).
inline HeifTile HeifTileOf(const Bytes &heic, uint32_t width, uint32_t height)
{
    HeifTile tile = {{}, {}, {}, width, height};
    size_t meta = FindHeifBox(heic, 0, heic.size(), "meta");
    size_t mdat = FindHeifBox(heic, 0, heic.size(), "mdat");
    if (meta == heic.size() || mdat == heic.size())
        return tile;
    size_t iprp = FindHeifBox(heic, meta + 12, meta + HeifBig32(heic, meta), "iprp");
    size_t ipco = iprp == heic.size()
                      ? iprp
                      : FindHeifBox(heic, iprp + 8, iprp + HeifBig32(heic, iprp), "ipco");
    size_t hvcc = ipco == heic.size()
                      ? ipco
                      : FindHeifBox(heic, ipco + 8, ipco + HeifBig32(heic, ipco), "hvcC");
    if (hvcc == heic.size())
        return tile;
    size_t colr = FindHeifBox(heic, ipco + 8, ipco + HeifBig32(heic, ipco), "colr");
    if (colr != heic.size())
        tile.colour.assign(heic.begin() + (long)colr,
                           heic.begin() + (long)(colr + HeifBig32(heic, colr)));
    tile.config.assign(heic.begin() + (long)hvcc,
                       heic.begin() + (long)(hvcc + HeifBig32(heic, hvcc)));
    tile.data.assign(heic.begin() + (long)mdat + 8,
                     heic.begin() + (long)(mdat + HeifBig32(heic, mdat)));
    return tile;
}

inline void PutBig(Bytes *b, uint32_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; i--)
        b->push_back((uint8_t)(v >> (8 * i)));
}

inline Bytes HeifBox(const char *type, const Bytes &body)
{
    Bytes b;
    PutBig(&b, (uint32_t)(8 + body.size()), 4);
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

inline Bytes HeifFullBox(const char *type, int version, uint32_t flags, const Bytes &body)
{
    Bytes b;
    PutBig(&b, (uint32_t)version << 24 | flags, 4);
    b.insert(b.end(), body.begin(), body.end());
    return HeifBox(type, b);
}

inline Bytes HeifFileType(const char *major, const std::vector<std::string> &compatible)
{
    Bytes body(major, major + 4);
    PutBig(&body, 0, 4);
    for (const std::string &brand : compatible)
        body.insert(body.end(), brand.begin(), brand.begin() + 4);
    return HeifBox("ftyp", body);
}

// A grid of rows x columns cells; cell i is tiles[cellTile[i]] (every cell an
// item of its own, cells of one tile sharing its data). The grid's output
// size, what its 'ispe' declares (0: the output size), a rotation ('irot',
// quarter turns anticlockwise) and a mirror ('imir' axis, -1: none).
struct HeifGrid {
    int rows, columns;
    uint32_t width, height;
    std::vector<HeifTile> tiles;
    std::vector<int> cellTile;
    uint32_t declaredWidth = 0, declaredHeight = 0;
    int rotation = 0;
    int mirror = -1;
};

inline Bytes HeifGridMeta(const HeifGrid &g, uint32_t dataAt)
{
    uint32_t cells = (uint32_t)(g.rows * g.columns), gridId = cells + 1;
    Bytes hdlr, pitm, iloc, iinf, dimg, idat, ipco, ipma;
    PutBig(&hdlr, 0, 4);
    hdlr.insert(hdlr.end(), {'p', 'i', 'c', 't'});
    hdlr.resize(hdlr.size() + 13, 0);
    PutBig(&pitm, gridId, 2);
    // iloc version 1: 4-byte offsets and lengths, no base offset; the
    // grid's own 8 bytes in idat (construction method 1).
    iloc.push_back(0x44);
    iloc.push_back(0x00);
    PutBig(&iloc, cells + 1, 2);
    std::vector<uint32_t> tileAt;
    uint32_t at = dataAt;
    for (const HeifTile &t : g.tiles) {
        tileAt.push_back(at);
        at += (uint32_t)t.data.size();
    }
    for (uint32_t i = 0; i < cells; i++) {
        const HeifTile &t = g.tiles[g.cellTile[i]];
        for (uint32_t v : {i + 1, 0u, 0u, 1u})
            PutBig(&iloc, v, 2);
        PutBig(&iloc, tileAt[g.cellTile[i]], 4);
        PutBig(&iloc, (uint32_t)t.data.size(), 4);
    }
    for (uint32_t v : {gridId, 1u, 0u, 1u})
        PutBig(&iloc, v, 2);
    PutBig(&iloc, 0, 4);
    PutBig(&iloc, 8, 4);
    PutBig(&iinf, cells + 1, 2);
    for (uint32_t i = 1; i <= gridId; i++) {
        Bytes infe;
        PutBig(&infe, i, 2);
        PutBig(&infe, 0, 2);
        const char *type = i == gridId ? "grid" : "hvc1";
        infe.insert(infe.end(), type, type + 4);
        infe.push_back(0);
        Bytes box = HeifFullBox("infe", 2, i == gridId ? 0 : 1, infe);
        iinf.insert(iinf.end(), box.begin(), box.end());
    }
    PutBig(&dimg, gridId, 2);
    PutBig(&dimg, cells, 2);
    for (uint32_t i = 1; i <= cells; i++)
        PutBig(&dimg, i, 2);
    idat = {0, 0, (uint8_t)(g.rows - 1), (uint8_t)(g.columns - 1)};
    PutBig(&idat, g.width, 2);
    PutBig(&idat, g.height, 2);
    // Properties: each tile's hvcC and ispe, then the grid's ispe, irot, imir.
    for (const HeifTile &t : g.tiles)
        ipco.insert(ipco.end(), t.config.begin(), t.config.end());
    auto ispe = [](uint32_t w, uint32_t h) {
        Bytes body;
        PutBig(&body, w, 4);
        PutBig(&body, h, 4);
        return HeifFullBox("ispe", 0, 0, body);
    };
    for (const HeifTile &t : g.tiles) {
        Bytes box = ispe(t.width, t.height);
        ipco.insert(ipco.end(), box.begin(), box.end());
    }
    Bytes gridIspe = ispe(g.declaredWidth ? g.declaredWidth : g.width,
                          g.declaredHeight ? g.declaredHeight : g.height);
    ipco.insert(ipco.end(), gridIspe.begin(), gridIspe.end());
    Bytes irot = HeifBox("irot", {(uint8_t)g.rotation});
    Bytes imir = HeifBox("imir", {(uint8_t)(g.mirror < 0 ? 0 : g.mirror)});
    ipco.insert(ipco.end(), irot.begin(), irot.end());
    ipco.insert(ipco.end(), imir.begin(), imir.end());
    for (const HeifTile &t : g.tiles)
        ipco.insert(ipco.end(), t.colour.begin(), t.colour.end());
    uint32_t tiles = (uint32_t)g.tiles.size(), gridIspeAt = 2 * tiles + 1;
    // The colour boxes after the grid's, one a tile that has one.
    std::vector<uint32_t> colourAt;
    uint32_t nextColour = gridIspeAt + 3;
    for (const HeifTile &t : g.tiles)
        colourAt.push_back(t.colour.empty() ? 0 : nextColour++);
    PutBig(&ipma, cells + 1, 4);
    for (uint32_t i = 0; i < cells; i++) {
        uint32_t colour = colourAt[g.cellTile[i]];
        PutBig(&ipma, i + 1, 2);
        ipma.push_back(colour ? 3 : 2);
        PutBig(&ipma, 0x8000 | (uint32_t)(g.cellTile[i] + 1), 2);
        PutBig(&ipma, tiles + (uint32_t)g.cellTile[i] + 1, 2);
        if (colour)
            PutBig(&ipma, colour, 2);
    }
    PutBig(&ipma, gridId, 2);
    ipma.push_back((uint8_t)(1 + (g.rotation ? 1 : 0) + (g.mirror >= 0 ? 1 : 0)));
    PutBig(&ipma, gridIspeAt, 2);
    if (g.rotation)
        PutBig(&ipma, 0x8000 | (gridIspeAt + 1), 2);
    if (g.mirror >= 0)
        PutBig(&ipma, 0x8000 | (gridIspeAt + 2), 2);
    Bytes dimgBox = HeifBox("dimg", dimg);
    Bytes iprp = Joined(HeifBox("ipco", ipco), HeifFullBox("ipma", 0, 1, ipma));
    Bytes body = Joined(HeifFullBox("hdlr", 0, 0, hdlr), HeifFullBox("pitm", 0, 0, pitm));
    body = Joined(body, HeifFullBox("iloc", 1, 0, iloc));
    body = Joined(body, HeifFullBox("iinf", 0, 0, iinf));
    body = Joined(body, HeifFullBox("iref", 0, 0, dimgBox));
    body = Joined(body, HeifBox("idat", idat));
    body = Joined(body, HeifBox("iprp", iprp));
    return HeifFullBox("meta", 0, 0, body);
}

inline Bytes HeifGridFile(const HeifGrid &g)
{
    Bytes ftyp = HeifFileType("heic", {"mif1", "heic"});
    // The meta box's size does not depend on where the tiles' data lies.
    size_t metaSize = HeifGridMeta(g, 0).size();
    Bytes data;
    for (const HeifTile &t : g.tiles)
        data.insert(data.end(), t.data.begin(), t.data.end());
    Bytes file = Joined(ftyp, HeifGridMeta(g, (uint32_t)(ftyp.size() + metaSize + 8)));
    return Joined(file, HeifBox("mdat", data));
}

#endif
