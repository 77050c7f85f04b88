// The demo's frames without a display, as PNG or animated GIF (see
// preview.h; the WebP clips are previewwebp.cpp's).
#include "preview.h"

#include <gif_lib.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <cstring>
#include <vector>

void DrawPreviewFrame(DemoFrames *demo, int k, uint32_t *pixels)
{
    while (demo->frame < k)
        SkipDemoFrame(demo);
    NextDemoFrame(demo, pixels);
}

// A failed write stays on the stream's error flag for FinishOutputFile.
static void WriteToFile(void *context, void *data, int size)
{
    std::fwrite(data, 1, (size_t)size, (FILE *)context);
}

int WritePngFile(const char *path, const uint32_t *pixels, int width, int height)
{
    std::vector<uint8_t> rgb((size_t)width * height * 3);
    for (size_t i = 0; i < (size_t)width * height; i++) {
        rgb[3 * i] = (uint8_t)(pixels[i] >> 16);
        rgb[3 * i + 1] = (uint8_t)(pixels[i] >> 8);
        rgb[3 * i + 2] = (uint8_t)pixels[i];
    }
    OutputFile out;
    if (!OpenOutputFile(path, &out))
        return 0;
    int ok = stbi_write_png_to_func(WriteToFile, out.file, width, height, 3, rgb.data(), width * 3);
    return FinishOutputFile(&out, ok);
}

static int WriteGifBytes(GifFileType *gif, const GifByteType *data, int size)
{
    FILE *file = (FILE *)gif->UserData;
    return (int)std::fwrite(data, 1, (size_t)size, file);
}

// The ramps have 382 colours besides black, more than a GIF palette holds.
// Entries 65..127 of each ramp (the pure channel rising by 4) are kept, and
// of 128..255 (the other two rising by 2) every other one: 2 * 127 + black.
static int PaletteRampIndex(int e)
{
    return e < 128 ? e : e & ~1;
}

// A frame's colour word to its GIF_KEYS table slot: red without its lowest
// bit, and blue. Black and the renderer's ramps all have slots of their own:
// the blue ramp is (0, 0, b) or (r, r, 255) with r even, the red ramp (r, 0, 0)
// with r below 255 or (255, g, g) with g below 255.
static int PaletteKey(uint32_t word)
{
    return (int)(((word >> 9) & 0x7F00u) | (word & 0xFFu));
}

// Another colour with the same slot (only ramps unlike the renderer's have
// one) makes the slot black.
static void MapColour(GifWriter *w, uint32_t word, GifByteType entry)
{
    int key = PaletteKey(word);
    if (w->keyUsed[key] && w->keyWord[key] != word)
        entry = 0;
    w->keyUsed[key] = 1;
    w->keyWord[key] = word;
    w->keyEntry[key] = entry;
}

static void BuildGifPalette(GifWriter *w, const uint32_t *blueRamp, const uint32_t *redRamp,
                            ColorMapObject *map)
{
    std::memset(map->Colors, 0, sizeof(GifColorType) * (size_t)map->ColorCount);
    std::memset(w->keyUsed, 0, sizeof w->keyUsed);
    std::memset(w->keyEntry, 0, sizeof w->keyEntry);
    MapColour(w, 0, 0);
    int next = 1;
    const uint32_t *ramps[2] = {blueRamp, redRamp};
    for (const uint32_t *ramp : ramps) {
        int entryOf[RAMP_SIZE] = {0};
        for (int e = 65; e < RAMP_SIZE && next < map->ColorCount; e++) {
            if (PaletteRampIndex(e) != e)
                continue;
            GifColorType &c = map->Colors[next];
            c.Red = (GifByteType)(ramp[e] >> 16);
            c.Green = (GifByteType)(ramp[e] >> 8);
            c.Blue = (GifByteType)ramp[e];
            entryOf[e] = next++;
        }
        for (int e = 0; e < RAMP_SIZE; e++)
            MapColour(w, ramp[e], (GifByteType)entryOf[PaletteRampIndex(e)]);
    }
}

// The NETSCAPE2.0 extension: play the frames over and over.
static int PutLoopForever(GifFileType *gif)
{
    static const GifByteType name[] = "NETSCAPE2.0";
    static const GifByteType loop[] = {1, 0, 0};
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif, 11, name) == GIF_OK &&
           EGifPutExtensionBlock(gif, 3, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
}

int OpenGif(GifWriter *w, const char *path, const uint32_t *blueRamp, const uint32_t *redRamp,
            int centiseconds)
{
    w->centiseconds = centiseconds;
    w->gif = NULL;
    w->ok = OpenOutputFile(path, &w->out);
    int error = 0;
    if (w->ok)
        w->gif = EGifOpen(w->out.file, WriteGifBytes, &error);
    w->ok = w->gif != NULL;
    if (w->ok) {
        ColorMapObject *map = GifMakeMapObject(256, NULL);
        w->ok = map != NULL;
        if (map) {
            BuildGifPalette(w, blueRamp, redRamp, map);
            EGifSetGifVersion(w->gif, true);
            w->ok = EGifPutScreenDesc(w->gif, FRAME_WIDTH, FRAME_HEIGHT, 8, 0, map) == GIF_OK &&
                    PutLoopForever(w->gif);
            GifFreeMapObject(map);
        }
    }
    return w->ok;
}

int AddGifFrame(GifWriter *w, const uint32_t *pixels)
{
    if (!w->ok)
        return 0;
    GraphicsControlBlock control = {DISPOSE_DO_NOT, false, w->centiseconds, NO_TRANSPARENT_COLOR};
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    w->ok = EGifPutExtension(w->gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK &&
            EGifPutImageDesc(w->gif, 0, 0, FRAME_WIDTH, FRAME_HEIGHT, false, NULL) == GIF_OK;
    for (int y = 0; w->ok && y < FRAME_HEIGHT; y++) {
        const uint32_t *row = pixels + (size_t)y * FRAME_WIDTH;
        for (int x = 0; x < FRAME_WIDTH; x++)
            w->line[x] = w->keyEntry[PaletteKey(row[x])];
        w->ok = EGifPutLine(w->gif, w->line, FRAME_WIDTH) == GIF_OK;
    }
    return w->ok;
}

int CloseGif(GifWriter *w, int ok)
{
    int error = 0;
    if (w->gif && EGifCloseFile(w->gif, &error) != GIF_OK)
        w->ok = 0;
    w->gif = NULL;
    if (!w->out.file)
        return 0;
    return FinishOutputFile(&w->out, ok && w->ok);
}
