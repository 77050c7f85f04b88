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

uint32_t HeifTileItem(const HeifGridLayout *grid, long i)
{
    const uint8_t *id = grid->tileIds + (size_t)i * (size_t)grid->idBytes;
    return grid->idBytes == 2 ? Big16(id) : Big32(id);
}

// An unsigned field of size bytes (0, 4 or 8) at *p, moved past; 0 when it
// runs past end or has another size.
static int ReadField(const uint8_t **p, const uint8_t *end, int size, unsigned long long *value)
{
    if ((size != 0 && size != 2 && size != 4 && size != 8) || end - *p < size)
        return 0;
    *value = 0;
    for (int i = 0; i < size; i++)
        *value = *value << 8 | (*p)[i];
    *p += size;
    return 1;
}

// The first 12 bytes (or fewer, *got) of item's data, as iloc places them:
// in the file (construction method 0) or in idat (1).
static int ReadItemStart(const Box *iloc, const Box *idat, const uint8_t *data, size_t length,
                         uint32_t item, uint8_t *start, size_t *got)
{
    const uint8_t *p = iloc->body, *end = iloc->body + iloc->size;
    if (iloc->size < FULL_BOX_HEADER + 2)
        return 0;
    int version = p[0];
    int offsetSize = p[4] >> 4, lengthSize = p[4] & 15, baseSize = p[5] >> 4;
    int indexSize = version >= 1 ? p[5] & 15 : 0;
    p += FULL_BOX_HEADER + 2;
    unsigned long long count = 0, id = 0, method = 0, ignored = 0, base = 0, extents = 0;
    if (version > 2 || !ReadField(&p, end, version < 2 ? 2 : 4, &count))
        return 0;
    int found = 0;
    for (unsigned long long i = 0; i < count; i++) {
        if (!ReadField(&p, end, version < 2 ? 2 : 4, &id) ||
            (version >= 1 && !ReadField(&p, end, 2, &method)) || !ReadField(&p, end, 2, &ignored) ||
            !ReadField(&p, end, baseSize, &base) || !ReadField(&p, end, 2, &extents))
            return 0;
        method &= 15;
        bool mine = id == item;
        if (mine && (found++ || method > 1))
            return 0;
        const uint8_t *from = method == 1 ? idat->body : data;
        size_t size = method == 1 ? idat->size : length;
        for (unsigned long long e = 0; e < extents; e++) {
            unsigned long long offset = 0, extent = 0;
            if (!ReadField(&p, end, indexSize, &ignored) ||
                !ReadField(&p, end, offsetSize, &offset) ||
                !ReadField(&p, end, lengthSize, &extent))
                return 0;
            if (!mine || *got == 12)
                continue;
            if (extent == 0 || (method == 1 && !idat->body) || base > size ||
                offset > size - base || extent > size - base - offset)
                return 0;
            size_t take = std::min((size_t)extent, 12 - *got);
            std::memcpy(start + *got, from + base + offset, take);
            *got += take;
        }
    }
    return found;
}

// The grid's cells and output size from its data, read as libheif reads
// them (its version is not looked at).
static int ReadGridData(const uint8_t *start, size_t got, HeifGridLayout *grid)
{
    bool wide = (start[1] & 1) != 0;
    if (got < (wide ? 12u : 8u))
        return 0;
    grid->rows = start[2] + 1;
    grid->columns = start[3] + 1;
    grid->width = wide ? Big32(start + 4) : Big16(start + 4);
    grid->height = wide ? Big32(start + 8) : Big16(start + 6);
    return 1;
}

// The grid's turns, mirrors and 'pixi' from its properties; 0 when they hold
// a crop, an irot or imir twice, or anything damaged.
static int ReadGridProperties(const Box *ipco, const Box *ipma, uint32_t item, HeifGridLayout *grid)
{
    const uint8_t *p = ipma->body, *end = ipma->body + ipma->size;
    if (ipma->size < FULL_BOX_HEADER + 4)
        return 0;
    int version = p[0];
    bool wideIndex = (p[3] & 1) != 0;
    unsigned long long entries = Big32(p + 4), id = 0;
    p += FULL_BOX_HEADER + 4;
    for (unsigned long long i = 0; i < entries; i++) {
        if (!ReadField(&p, end, version < 1 ? 2 : 4, &id) || p >= end)
            return 0;
        int associations = *p++;
        if (end - p < associations * (wideIndex ? 2 : 1))
            return 0;
        if (id != item) {
            p += associations * (wideIndex ? 2 : 1);
            continue;
        }
        for (int a = 0; a < associations; a++) {
            uint32_t index = wideIndex ? Big16(p) & 0x7FFF : p[0] & 0x7F;
            p += wideIndex ? 2 : 1;
            if (index == 0)
                continue;
            const uint8_t *at = ipco->body, *ipcoEnd = ipco->body + ipco->size;
            Box property;
            for (uint32_t n = 0; n < index; n++)
                if (!NextBox(&at, ipcoEnd, &property))
                    return 0;
            bool turn = property.type == Fourcc("irot"), mirror = property.type == Fourcc("imir");
            if (property.type == Fourcc("clap"))
                return 0;
            if (property.type == Fourcc("pixi")) {
                if (property.size < FULL_BOX_HEADER + 1 || property.body[FULL_BOX_HEADER] < 1 ||
                    property.size < FULL_BOX_HEADER + 1 + property.body[FULL_BOX_HEADER])
                    return 0;
                int channels = property.body[FULL_BOX_HEADER];
                const uint8_t *bits = property.body + FULL_BOX_HEADER + 1;
                if (channels == 3 && (bits[1] != bits[0] || bits[2] != bits[0]))
                    return 0;
                grid->pixiBits = bits[0];
            }
            if (!turn && !mirror)
                continue;
            if (property.size < 1 || grid->transforms == 2)
                return 0;
            for (int t = 0; t < grid->transforms; t++)
                if (grid->transform[t].mirror == mirror)
                    return 0;
            grid->transform[grid->transforms].mirror = mirror;
            grid->transform[grid->transforms].value =
                mirror ? property.body[0] & 1 : (property.body[0] & 3) * 90;
            grid->transforms++;
        }
        return 1;  // libheif takes an item's first entry
    }
    return 1;
}

// The item ID and type an infe box (version 2 or 3) declares; 0 for others.
static int ReadInfe(const Box *infe, uint32_t *item, uint32_t *type)
{
    int version = infe->size >= FULL_BOX_HEADER ? infe->body[0] : 0;
    size_t idBytes = version == 2 ? 2 : 4;
    if (version < 2 || infe->size < FULL_BOX_HEADER + idBytes + 2 + 4)
        return 0;
    const uint8_t *p = infe->body + FULL_BOX_HEADER;
    *item = idBytes == 2 ? Big16(p) : Big32(p);
    *type = Big32(p + idBytes + 2);
    return 1;
}

// Whether item is among the grid's tiles, and how many times.
static long CountTile(const HeifGridLayout *grid, uint32_t item)
{
    long count = 0, tiles = (long)grid->rows * grid->columns;
    for (long i = 0; i < tiles; i++)
        count += HeifTileItem(grid, i) == item;
    return count;
}

// The primary item's ID from pitm, and its infe box's type from iinf: a
// grid, whose tiles each have one infe box of their own, and are distinct.
// With unhide, each tile's infe box loses its hidden flag.
static int WalkGridItems(const Box *iinf, uint32_t primary, const HeifGridLayout *grid, bool unhide,
                         uint32_t *primaryType)
{
    if (iinf->size < FULL_BOX_HEADER + 2)
        return 0;
    const uint8_t *at = iinf->body + FULL_BOX_HEADER + (iinf->body[0] == 0 ? 2 : 4);
    const uint8_t *end = iinf->body + iinf->size;
    long primaries = 0, tiles = 0;
    Box infe;
    while (at < end) {
        uint32_t item = 0, type = 0;
        if (!NextBox(&at, end, &infe))
            return 0;
        if (infe.type != Fourcc("infe") || !ReadInfe(&infe, &item, &type))
            continue;
        if (item == primary) {
            primaries++;
            *primaryType = type;
        }
        long count = grid ? CountTile(grid, item) : 0;
        if (count > 1)
            return 0;
        tiles += count;
        if (count && unhide)
            ((uint8_t *)infe.body)[3] &= (uint8_t)~1u;
    }
    return primaries == 1 && (!grid || tiles == (long)grid->rows * grid->columns);
}

// The 'dimg' list from item in iref: its IDs into grid, 0 when there is none.
static int FindTiles(const Box *iref, uint32_t item, HeifGridLayout *grid)
{
    if (iref->size < FULL_BOX_HEADER)
        return 0;
    grid->idBytes = iref->body[0] == 0 ? 2 : 4;
    const uint8_t *at = iref->body + FULL_BOX_HEADER, *end = iref->body + iref->size;
    Box reference;
    while (at < end) {
        if (!NextBox(&at, end, &reference))
            return 0;
        size_t ids = (size_t)grid->idBytes;
        if (reference.type != Fourcc("dimg") || reference.size < ids + 2)
            continue;
        uint32_t from = ids == 2 ? Big16(reference.body) : Big32(reference.body);
        if (from != item)
            continue;
        long refs = (long)Big16(reference.body + ids);
        if (reference.size < ids + 2 + (size_t)refs * ids ||
            refs != (long)grid->rows * grid->columns)
            return 0;
        grid->tileIds = reference.body + ids + 2;
        return 1;
    }
    return 0;
}

int ReadHeifGridLayout(uint8_t *data, size_t length, HeifGridLayout *grid)
{
    std::memset(grid, 0, sizeof *grid);
    Box meta, pitm, iinf, iloc, idat, iref, iprp, ipco, ipma;
    if (FindBox(data, length, "meta", &meta) <= 0 || meta.size < FULL_BOX_HEADER)
        return 0;
    const uint8_t *body = meta.body + FULL_BOX_HEADER;
    size_t size = meta.size - FULL_BOX_HEADER;
    if (FindBox(body, size, "pitm", &pitm) <= 0 || FindBox(body, size, "iinf", &iinf) <= 0 ||
        FindBox(body, size, "iloc", &iloc) <= 0 || FindBox(body, size, "iref", &iref) <= 0 ||
        FindBox(body, size, "iprp", &iprp) <= 0 ||
        FindBox(iprp.body, iprp.size, "ipco", &ipco) <= 0 ||
        FindBox(iprp.body, iprp.size, "ipma", &ipma) <= 0)
        return 0;
    int hasIdat = FindBox(body, size, "idat", &idat);
    if (hasIdat < 0)
        return 0;
    if (hasIdat == 0)
        idat = Box{0, NULL, 0};
    if (pitm.size < FULL_BOX_HEADER + (pitm.body[0] == 0 ? 2u : 4u))
        return 0;
    uint32_t primary = pitm.body[0] == 0 ? Big16(pitm.body + 4) : Big32(pitm.body + 4);
    uint32_t type = 0;
    uint8_t start[12];
    size_t got = 0;
    if (!WalkGridItems(&iinf, primary, NULL, false, &type) || type != Fourcc("grid") ||
        !ReadItemStart(&iloc, &idat, data, length, primary, start, &got) ||
        !ReadGridData(start, got, grid) || !FindTiles(&iref, primary, grid) ||
        !ReadGridProperties(&ipco, &ipma, primary, grid) ||
        !WalkGridItems(&iinf, primary, grid, false, &type))
        return 0;
    return WalkGridItems(&iinf, primary, grid, true, &type);
}
