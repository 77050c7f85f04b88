// What a HEIF file's boxes declare, read before any decoding (see
// heifitems.h): ISO base media boxes walked with every size checked.
#include "heifitems.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "greyimage.h"

struct Box {
    uint32_t type;
    const uint8_t *body;
    size_t size;
};

// An item and the size its 'ispe' declares, width times height.
struct ItemArea {
    uint32_t item;
    long long area;
};

static const size_t FULL_BOX_HEADER = 4;  // version and flags

static uint32_t Big16(const uint8_t *p)
{
    return (uint32_t)p[0] << 8 | p[1];
}

static uint32_t Big32(const uint8_t *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

static uint32_t Fourcc(const char *s)
{
    return Big32((const uint8_t *)s);
}

// The box at *at, which must end by end; moves *at past it. Returns 0 when
// its header or its size runs past end.
static int NextBox(const uint8_t **at, const uint8_t *end, Box *box)
{
    size_t left = (size_t)(end - *at);
    if (left < 8)
        return 0;
    unsigned long long size = Big32(*at);
    size_t header = 8;
    if (size == 1) {
        if (left < 16)
            return 0;
        size = (unsigned long long)Big32(*at + 8) << 32 | Big32(*at + 12);
        header = 16;
    } else if (size == 0) {
        size = left;  // to the end of the file
    }
    if (size < header || size > left)
        return 0;
    box->type = Big32(*at + 4);
    box->body = *at + header;
    box->size = (size_t)size - header;
    *at += size;
    return 1;
}

// The first child of type among the boxes in [body, body + size): 1 when
// found; 0 when there is none; -1 when the boxes before it are damaged.
static int FindBox(const uint8_t *body, size_t size, const char *type, Box *found)
{
    const uint8_t *at = body, *end = body + size;
    while (at < end) {
        if (!NextBox(&at, end, found))
            return -1;
        if (found->type == Fourcc(type))
            return 1;
    }
    return 0;
}

int IsHeifSequence(const uint8_t *data, size_t length, const char **kind)
{
    static const char *const SEQUENCE_BRANDS[] = {"msf1", "hevc", "hevx", "hevm", "hevs"};
    if (length < 12)
        return 0;
    if (std::memcmp(data + 8, "avis", 4) == 0) {
        *kind = "an AVIF image sequence (an animation)";
        return 1;
    }
    for (const char *brand : SEQUENCE_BRANDS)
        if (std::memcmp(data + 8, brand, 4) == 0) {
            *kind = "a HEIF image sequence (HEIC frames, an animation)";
            return 1;
        }
    return 0;
}

// Each 'ispe' in ipco within the limits; the declared area of each child
// (0 for any other property) into areas, in order (ipma counts them from
// 1), and their count into *count. Returns 0, with why set, when it refuses.
static int ListPropertyAreas(const Box *ipco, long maxPixels, long long *areas, long *count,
                             char *why)
{
    const uint8_t *at = ipco->body, *end = ipco->body + ipco->size;
    Box child;
    for (*count = 0; at < end; (*count)++) {
        if (!NextBox(&at, end, &child))
            return Refuse(why, "its HEIF item properties are damaged");
        areas[*count] = 0;
        if (child.type != Fourcc("ispe"))
            continue;
        if (child.size < FULL_BOX_HEADER + 8)
            return Refuse(why, "its HEIF image size is damaged");
        long long width = Big32(child.body + 4), height = Big32(child.body + 8);
        if (width > IMAGE_MAX_SIDE || height > IMAGE_MAX_SIDE)
            return Refuse(why, "it declares a picture of %lld x %lld pixels, more than %d a side",
                          width, height, IMAGE_MAX_SIDE);
        if (width * height > maxPixels)
            return Refuse(why, "it declares a picture of %lld x %lld pixels, more than %ld in all",
                          width, height, maxPixels);
        areas[*count] = width * height;
    }
    return 1;
}

// Each item that ipma gives properties, with its declared area, into areas
// (room for *count, the most its size allows); *count set to how many.
static int ListItemAreas(const Box *ipma, const long long *propertyAreas, long properties,
                         ItemArea *areas, long *count, char *why)
{
    const uint8_t *p = ipma->body, *end = ipma->body + ipma->size;
    if (ipma->size < FULL_BOX_HEADER + 4)
        return Refuse(why, "its HEIF item properties are damaged");
    int version = p[0];
    bool wideIndex = (p[3] & 1) != 0;
    long entries = (long)Big32(p + 4);
    p += FULL_BOX_HEADER + 4;
    size_t idBytes = version < 1 ? 2 : 4, indexBytes = wideIndex ? 2 : 1;
    if (entries > *count)
        return Refuse(why, "its HEIF item properties are damaged");
    for (long i = 0; i < entries; i++) {
        if ((size_t)(end - p) < idBytes + 1)
            return Refuse(why, "its HEIF item properties are damaged");
        areas[i].item = idBytes == 2 ? Big16(p) : Big32(p);
        areas[i].area = 0;
        int associations = p[idBytes];
        p += idBytes + 1;
        if ((size_t)(end - p) < (size_t)associations * indexBytes)
            return Refuse(why, "its HEIF item properties are damaged");
        for (int a = 0; a < associations; a++, p += indexBytes) {
            uint32_t index = wideIndex ? Big16(p) & 0x7FFF : p[0] & 0x7F;
            if (areas[i].area == 0 && index >= 1 && index <= (uint32_t)properties)
                areas[i].area = propertyAreas[index - 1];
        }
    }
    *count = entries;
    return 1;
}

static bool ByItem(const ItemArea &a, const ItemArea &b)
{
    return a.item < b.item;
}

static long long AreaOf(const ItemArea *areas, long count, uint32_t item)
{
    ItemArea key = {item, 0};
    const ItemArea *found = std::lower_bound(areas, areas + count, key, ByItem);
    return found != areas + count && found->item == item ? found->area : 0;
}

// Every 'dimg' reference in iref: the pictures each derived image is made
// of, counted over the file, and their areas added up for each.
static int CheckDerivedImages(const Box *iref, const ItemArea *areas, long count, long maxPixels,
                              char *why)
{
    if (iref->size < FULL_BOX_HEADER)
        return Refuse(why, "its HEIF item references are damaged");
    size_t idBytes = iref->body[0] == 0 ? 2 : 4;
    const uint8_t *at = iref->body + FULL_BOX_HEADER, *end = iref->body + iref->size;
    long tiles = 0;
    Box reference;
    while (at < end) {
        if (!NextBox(&at, end, &reference))
            return Refuse(why, "its HEIF item references are damaged");
        if (reference.type != Fourcc("dimg"))
            continue;
        if (reference.size < idBytes + 2)
            return Refuse(why, "its HEIF item references are damaged");
        long refs = (long)Big16(reference.body + idBytes);
        if (reference.size < idBytes + 2 + (size_t)refs * idBytes)
            return Refuse(why, "its HEIF item references are damaged");
        tiles += refs;
        if (tiles > HEIF_MAX_TILES)
            return Refuse(why, "its pictures are made of more than %ld tiles", HEIF_MAX_TILES);
        long long sum = 0;
        const uint8_t *id = reference.body + idBytes + 2;
        for (long i = 0; i < refs; i++, id += idBytes)
            sum += AreaOf(areas, count, idBytes == 2 ? Big16(id) : Big32(id));
        long long most = (long long)maxPixels * HEIF_TILE_OVERHANG_TENTHS / 10;
        if (sum > most)
            return Refuse(why, "its tiles add up to %lld pixels, more than %lld", sum, most);
    }
    return 1;
}

// The limits over meta's boxes (the body of the full box 'meta').
static int CheckMeta(const uint8_t *body, size_t size, long maxPixels, char *why)
{
    Box iprp, ipco, ipma, iref;
    int has = FindBox(body, size, "iprp", &iprp);
    if (has <= 0)
        return has < 0 ? Refuse(why, "its HEIF metadata is damaged") : 1;
    if (FindBox(iprp.body, iprp.size, "ipco", &ipco) <= 0 ||
        FindBox(iprp.body, iprp.size, "ipma", &ipma) <= 0)
        return Refuse(why, "its HEIF item properties are damaged or missing");
    // Room for as many children as the box sizes allow: 8 bytes a box, 3 an
    // item's entry.
    long long *propertyAreas = (long long *)std::malloc((ipco.size / 8 + 1) * sizeof(long long));
    long itemRoom = (long)(ipma.size / 3 + 1), properties = 0;
    ItemArea *areas = (ItemArea *)std::malloc((size_t)itemRoom * sizeof *areas);
    int ok = propertyAreas && areas;
    if (!ok)
        Refuse(why, "there is not enough memory for its HEIF metadata");
    ok = ok && ListPropertyAreas(&ipco, maxPixels, propertyAreas, &properties, why) &&
         ListItemAreas(&ipma, propertyAreas, properties, areas, &itemRoom, why);
    if (ok) {
        std::sort(areas, areas + itemRoom, ByItem);
        has = FindBox(body, size, "iref", &iref);
        if (has < 0)
            ok = Refuse(why, "its HEIF metadata is damaged");
        else if (has > 0)
            ok = CheckDerivedImages(&iref, areas, itemRoom, maxPixels, why);
    }
    std::free(propertyAreas);
    std::free(areas);
    return ok;
}

int CheckHeifItems(const uint8_t *data, size_t length, long maxPixels, char *why)
{
    const uint8_t *at = data, *end = data + length;
    Box box;
    while (at < end) {
        if (!NextBox(&at, end, &box))
            return Refuse(why, "its HEIF data ends early");
        if (box.type != Fourcc("meta"))
            continue;
        if (box.size < FULL_BOX_HEADER)
            return Refuse(why, "its HEIF metadata is damaged");
        return CheckMeta(box.body + FULL_BOX_HEADER, box.size - FULL_BOX_HEADER, maxPixels, why);
    }
    return 1;  // no metadata: libheif says so
}
