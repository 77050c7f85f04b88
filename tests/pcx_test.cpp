// The PCX height-map reader: stream rules, what it ignores, what it refuses,
// and that it reads back exactly what the project's writer writes; and the
// placement of a picture as the demo's, which copies such a PCX byte for
// byte and converts any other.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "defaultpicture.h"
#include "demopicture.h"
#include "heightfile.h"
#include "heightmap/pcx.h"
#include "heightmap/pcxwrite.h"
#include "pcxstream.h"
#include "placepicture.h"
#include "readconvert.h"
#include "testfiles.h"

namespace {

typedef std::vector<uint8_t> Bytes;
typedef std::vector<uint32_t> Words;

// Decoded entries have a zero top byte, as in 0x050505, so no pixel value can be mistaken for this
// one.
const uint32_t GUARD = 0xDEADBEEFu;

// Every byte gets the same fill, so this is no valid PCX header; it only puts the stream at the
// offset where the reader looks for it.
Bytes Header(uint8_t fill)
{
    return Bytes(PCX_HEADER_SIZE, fill);
}

Bytes Cat(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class PcxFile : public InScratchFolder {
  protected:
    void SetUp() override
    {
        // The base set-up runs first because path is built from dir.
        InScratchFolder::SetUp();
        path = dir + "/qev.pcx";
    }
    // Loads count entries from file bytes; the words after them must survive.
    Words Load(const Bytes &file, unsigned count)
    {
        WriteBytes(path, file);
        // Four extra words catch a run that spills past count. The check on the result is an
        // EXPECT, since an ASSERT cannot be used in a function that returns a value.
        Words entries(count + 4, GUARD);
        EXPECT_EQ(loadpcx(path.c_str(), count, entries.data()), 1);
        for (unsigned i = count; i < entries.size(); i++)
            EXPECT_EQ(entries[i], GUARD) << "written beyond count at " << i;
        entries.resize(count);
        return entries;
    }
    std::string path;
};

TEST_F(PcxFile, StreamCodesDecodeToGreyWords)
{
    // Each case asks for exactly as many entries as it expects. In "mixed", 0x01 stands for
    // itself, 0xC2 0xC0 gives two of 0xC0, 0x00 stands for itself and 0xC1 0x00 is a run of one:
    // five entries.
    struct Case {
        const char *what;
        Bytes stream;
        Words expected;
    } cases[] = {
        {"literal", {0x05}, {0x050505}},
        {"run of three", {0xC3, 0x05}, {0x050505, 0x050505, 0x050505}},
        {"run of one carries a high value", {0xC1, 0xD0}, {0xD0D0D0}},
        {"largest literal", {0xBF}, {0xBFBFBF}},
        {"empty run eats its value", {0xC0, 0x7F, 0x01}, {0x010101}},
        {"ground", {0x00}, {0x000000}},
        {"peak", {0xC1, 0xFF}, {0xFFFFFF}},
        {"longest run", {0xFF, 0x02}, Words(63, 0x020202)},
        {"mixed", {0x01, 0xC2, 0xC0, 0x00, 0xC1, 0x00}, {0x010101, 0xC0C0C0, 0xC0C0C0, 0, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Load(Cat(Header(0), c.stream), (unsigned)c.expected.size()), c.expected)
            << c.what;
}

TEST_F(PcxFile, RunPastTheLastEntryIsCutThereAndAccepted)
{
    // The literal fills one entry and 0xC5 asks for five more where two remain; Load's guard words
    // show that the other three are dropped.
    EXPECT_EQ(Load(Cat(Header(0), {0x01, 0xC5, 0x07}), 3), (Words{0x010101, 0x070707, 0x070707}));
}

TEST_F(PcxFile, HeaderBytesChangeNothing)
{
    Bytes stream = {0x10, 0xC4, 0x20, 0x30};
    // Six entries use up the whole stream: 0x10, four of 0x20, then 0x30.
    Words plain = Load(Cat(Header(0), stream), 6);
    Bytes noisy = Header(0);
    for (size_t i = 0; i < noisy.size(); i++)
        noisy[i] = (uint8_t)(i * 37 + 11);
    EXPECT_EQ(Load(Cat(noisy, stream), 6), plain);
    // 0xC3 is itself a run code, so a reader that began decoding inside the header would give
    // other entries.
    EXPECT_EQ(Load(Cat(Header(0xC3), stream), 6), plain);
}

// The reader stops at the last entry: what follows (a palette) is not read.
TEST_F(PcxFile, DecodingStopsAtTheLastEntry)
{
    Bytes file = Cat(Header(0), {0xC2, 0x09, 0x04});
    file.push_back(0x0C);
    for (int i = 0; i < 768; i++)
        file.push_back(0xEE);
    WriteBytes(path, file);
    FILE *f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // DecodePcxStream reads from the current position, so the header has to be skipped here.
    ASSERT_EQ(std::fseek(f, PCX_HEADER_SIZE, SEEK_SET), 0);
    Words entries(3, GUARD);
    EXPECT_EQ(DecodePcxStream(f, 3, entries.data()), 1);
    // Two code bytes and one literal make three entries; reading even one byte ahead would leave
    // the position at 4.
    EXPECT_EQ(std::ftell(f), PCX_HEADER_SIZE + 3);
    std::fclose(f);
    EXPECT_EQ(entries, (Words{0x090909, 0x090909, 0x040404}));
}

// Every damaged or missing picture, or a folder in its place, ends the
// process with status 1.
TEST_F(PcxFile, DamagedOrMissingPictureEndsWithStatusOne)
{
    // The short streams are measured against this count: 99 literals, 95 literals and a run of
    // five without its value, which would have made exactly 100, and a single run of 63.
    const unsigned count = 100;
    enum { MISSING, FILE_OF, FOLDER };
    struct Case {
        const char *what;
        int kind;
        Bytes file;
    } cases[] = {
        {"missing", MISSING, {}},
        {"a folder", FOLDER, {}},
        {"empty", FILE_OF, {}},
        {"shorter than its header", FILE_OF, Bytes(60, 0x0A)},
        {"header only", FILE_OF, Header(0)},
        {"stream ends early", FILE_OF, Cat(Header(0), Bytes(count - 1, 0x05))},
        {"run value missing", FILE_OF, Cat(Header(0), Cat(Bytes(count - 5, 0x05), {0xC5}))},
        {"run ends early", FILE_OF, Cat(Header(0), {0xFF, 0x01})},
    };
    for (const Case &c : cases) {
        // Clears what the previous case left, the empty folder included, which would otherwise
        // block the next file. In the first round there is nothing to remove, so the result is
        // ignored.
        std::remove(path.c_str());
        if (c.kind == FILE_OF)
            WriteBytes(path, c.file);
        if (c.kind == FOLDER) {
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        }
        Words entries(count, 0);
        // The call runs in a child process, so its exit does not end the test program. The empty
        // pattern accepts whatever is printed.
        EXPECT_EXIT(loadpcx(path.c_str(), count, entries.data()), ::testing::ExitedWithCode(1), "")
            << c.what;
    }
}

// A picture of every value, runs longer than the longest code and values at
// and above 0xC0 standing alone.
void DrawCodeTestPicture(uint8_t *pixels, int width, int height)
{
    // Every third row is a ramp in which neighbours differ, so no runs form. The other rows hold
    // blocks 70 pixels wide, more than the 63 one code can carry: in row 1, columns 0 to 69 are 1
    // and 70 to 139 are 24.
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            pixels[y * width + x] = (uint8_t)(y % 3 == 0 ? (x + y) & 0xFF : (x / 70) * 23 + y);
}

TEST_F(PcxFile, ReadsBackWhatTheWriterWrites)
{
    // Static, because two full frames are large for the stack.
    static uint8_t pictures[2][FRAME_WIDTH * FRAME_HEIGHT];
    DrawDefaultHeightMap(pictures[0]);
    DrawCodeTestPicture(pictures[1], FRAME_WIDTH, FRAME_HEIGHT);
    const unsigned count = FRAME_WIDTH * FRAME_HEIGHT;
    for (const uint8_t *picture : pictures) {
        ASSERT_EQ(WritePcxFile(path.c_str(), picture, FRAME_WIDTH, FRAME_HEIGHT), 1);
        Words entries(count, GUARD);
        ASSERT_EQ(loadpcx(path.c_str(), count, entries.data()), 1);
        for (unsigned i = 0; i < count; i++)
            ASSERT_EQ(entries[i], picture[i] * GREY_WORD) << "entry " << i;
    }
}

// The check for a picture the demo shows as it is reads by the picture
// library's rules: empty runs (C0 xx) are allowed up to a bound, past which
// the picture is refused there, however much more of them the file holds;
// the demo's own reader is not bound.
TEST_F(PcxFile, DemoPictureCheckStopsAtTheBoundOfEmptyRuns)
{
    static uint8_t picture[FRAME_WIDTH * FRAME_HEIGHT];
    DrawDefaultHeightMap(picture);
    ASSERT_EQ(WritePcxFile(path.c_str(), picture, FRAME_WIDTH, FRAME_HEIGHT), 1);
    const Bytes written = ReadBytes(path);
    const Bytes head(written.begin(), written.begin() + PCX_HEADER_SIZE);
    const Bytes stream(written.begin() + PCX_HEADER_SIZE, written.end());
    const unsigned count = FRAME_WIDTH * FRAME_HEIGHT;
    const long bound = PCX_MOST_EMPTY_RUN_BYTES;
    struct Case {
        long emptyBytes;
        bool shown;
    } cases[] = {{0, true}, {bound, true}, {bound + 2, false}, {1 << 20, false}};
    for (const Case &c : cases) {
        Bytes empty;
        for (long i = 0; i < c.emptyBytes / 2; i++)
            empty.insert(empty.end(), {0xC0, 0x00});
        WriteBytes(path, Cat(Cat(head, empty), stream));
        FILE *file = std::fopen(path.c_str(), "rb");
        ASSERT_TRUE(file);
        static uint32_t entries[FRAME_WIDTH * FRAME_HEIGHT];
        long dataEnd = 0;
        std::string problem = DemoPictureProblem(file, entries, &dataEnd);
        long stopped = std::ftell(file);
        std::fclose(file);
        if (c.shown) {
            EXPECT_EQ(problem, "") << c.emptyBytes;
            EXPECT_EQ(dataEnd, (long)(written.size() - 769 + c.emptyBytes)) << c.emptyBytes;
            for (unsigned i = 0; i < count; i++)
                ASSERT_EQ(entries[i], picture[i] * GREY_WORD) << c.emptyBytes << ", entry " << i;
        } else {
            EXPECT_EQ(problem, "its pixel data holds more than 4096 bytes of empty runs")
                << c.emptyBytes;
            EXPECT_EQ(stopped, PCX_HEADER_SIZE + bound + 2) << "read on past the bound";
        }
        Words demo(count, GUARD);
        EXPECT_EQ(loadpcx(path.c_str(), count, demo.data()), 1) << c.emptyBytes;
        EXPECT_EQ(demo[count - 1], picture[count - 1] * GREY_WORD) << c.emptyBytes;
    }
}

TEST_F(PcxFile, WriterGivesAProperHeaderAndGreyPalette)
{
    static uint8_t picture[FRAME_WIDTH * FRAME_HEIGHT];
    DrawDefaultHeightMap(picture);
    ASSERT_EQ(WritePcxFile(path.c_str(), picture, FRAME_WIDTH, FRAME_HEIGHT), 1);
    Bytes file = ReadBytes(path);
    // Header, palette marker and 768 palette bytes, plus at least one byte of picture; the
    // indexing below relies on this size.
    ASSERT_GT(file.size(), 128u + 769u);
    // Low byte first: 0x1F 0x03 reads as 799.
    auto le16 = [&](size_t at) { return file[at] | (file[at + 1] << 8); };
    EXPECT_EQ(file[0], 10);
    EXPECT_EQ(file[1], 5);
    EXPECT_EQ(file[2], 1) << "run-length encoded";
    EXPECT_EQ(file[3], 8) << "bits per pixel";
    EXPECT_EQ(le16(4), 0);
    EXPECT_EQ(le16(6), 0);
    // The window's corners are inclusive, so the last column is the width less one.
    EXPECT_EQ(le16(8), 799);
    EXPECT_EQ(le16(10), 599);
    EXPECT_EQ(le16(12), 72) << "dpi";
    EXPECT_EQ(le16(14), 72);
    EXPECT_EQ(file[65], 1) << "planes";
    EXPECT_EQ(le16(66), 800) << "bytes per line";
    EXPECT_EQ(le16(68), 2) << "grey palette";
    EXPECT_EQ(le16(70), 800) << "screen size";
    EXPECT_EQ(le16(72), 600);
    size_t palette = file.size() - 768;
    EXPECT_EQ(file[palette - 1], 0x0C);
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 3; c++)
            ASSERT_EQ(file[palette + 3 * i + c], i);
}

// A write that fails part way (the file would grow past the process's file
// size limit) leaves the old picture as it was and no other file; a target
// in a folder that is not there is refused.
TEST_F(PcxFile, WriterThatCannotWriteLeavesTheOldPictureAndNothingElse)
{
    static uint8_t picture[FRAME_WIDTH * FRAME_HEIGHT];
    DrawCodeTestPicture(picture, FRAME_WIDTH, FRAME_HEIGHT);
    const Bytes old = {'o', 'l', 'd'};
    WriteBytes(path, old);
    rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Only the soft limit is lowered, so it can be raised again without privileges. The ramp rows
    // alone take at least 200 times 800 bytes, far beyond 16384, so the write must fail part way.
    rlimit small = {16384, before.rlim_max};
    // By default this signal would kill the test program; ignored, it lets the write fail with an
    // error instead.
    sighandler_t handler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int written = WritePcxFile(path.c_str(), picture, FRAME_WIDTH, FRAME_HEIGHT);
    // Limit and handler are put back before the checks, so a failed check cannot leave them
    // changed for later tests.
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, handler);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(FolderListing(dir), std::vector<std::string>{"qev.pcx"});

    std::string elsewhere = dir + "/no-such-folder/out.pcx";
    EXPECT_EQ(WritePcxFile(elsewhere.c_str(), picture, 2, 2), 0);
}

// What a placement of the file at path wrote, and its outcome and words.
struct Placement {
    int outcome;
    Bytes written;
    std::string why;
};

Placement Place(const std::string &path, bool reshaping, bool convert)
{
    FILE *in = std::fopen(path.c_str(), "rb");
    FILE *out = std::tmpfile();
    EXPECT_TRUE(in && out);
    ConvertOptions options;
    DefaultConvertOptions(&options);
    char why[WHY_SIZE] = "";
    Placement p;
    p.outcome = convert ? PlaceDemoPicture(in, &options, reshaping, out, why)
                        : PlaceAsItIs(in, reshaping, out, why);
    p.why = why;
    std::rewind(out);
    for (int c; (c = std::fgetc(out)) != EOF;)
        p.written.push_back((uint8_t)c);
    std::fclose(in);
    std::fclose(out);
    return p;
}

// The PCX the conversion makes of the file at path, with the defaults.
Bytes Converted(const std::string &path)
{
    static uint8_t heights[FRAME_WIDTH * FRAME_HEIGHT];
    FILE *in = std::fopen(path.c_str(), "rb");
    ConvertOptions options;
    DefaultConvertOptions(&options);
    char why[WHY_SIZE];
    EXPECT_EQ(ReadAndConvert(in, &options, heights, why), 1) << why;
    std::fclose(in);
    Bytes pcx(PcxMaxFileSize(FRAME_WIDTH, FRAME_HEIGHT));
    pcx.resize(EncodePcx(heights, FRAME_WIDTH, FRAME_HEIGHT, pcx.data()));
    return pcx;
}

// A PCX the demo shows as it is is copied byte for byte up to the end of its
// pixel data, whatever follows (its palette, or more); reshaped, or
// of another kind, it is converted, and the decision alone then writes
// nothing; what no reader takes is refused with the reader's words.
TEST_F(PcxFile, ThePlacementCopiesWhatTheDemoShowsAsItIsAndConvertsTheRest)
{
    static uint8_t picture[FRAME_WIDTH * FRAME_HEIGHT];
    DrawCodeTestPicture(picture, FRAME_WIDTH, FRAME_HEIGHT);
    ASSERT_EQ(WritePcxFile(path.c_str(), picture, FRAME_WIDTH, FRAME_HEIGHT), 1);
    Bytes demo = ReadBytes(path);
    Bytes pixelData(demo.begin(), demo.end() - 769);
    std::string padded = dir + "/padded.pcx", small = dir + "/small.pcx", text = dir + "/notes.txt";
    WriteBytes(padded, Cat(demo, Bytes(5000, 0xC1)));
    static uint8_t tiny[10 * 10];
    ASSERT_EQ(WritePcxFile(small.c_str(), tiny, 10, 10), 1);
    WriteBytes(text, Bytes(100, 'x'));
    struct Case {
        const std::string *file;
        bool reshaping;
        int asItIs;  // PlaceAsItIs's outcome; PlaceDemoPicture's is PLACED but for the text
        Bytes written;
    } cases[] = {
        {&path, false, PLACED, pixelData},
        {&padded, false, PLACED, pixelData},
        {&path, true, PLACE_TO_CONVERT, Converted(path)},
        {&small, false, PLACE_TO_CONVERT, Converted(small)},
        {&text, false, PLACE_TO_CONVERT, {}},
    };
    for (const Case &c : cases) {
        Placement decided = Place(*c.file, c.reshaping, false);
        EXPECT_EQ(decided.outcome, c.asItIs) << *c.file;
        EXPECT_EQ(decided.written, c.asItIs == PLACED ? c.written : Bytes()) << *c.file;
        Placement placed = Place(*c.file, c.reshaping, true);
        EXPECT_EQ(placed.outcome, c.file == &text ? PLACE_REFUSED : PLACED) << *c.file;
        EXPECT_TRUE(placed.written == c.written) << *c.file;
    }
    EXPECT_EQ(Place(text, false, true).why, NOT_AN_IMAGE);
}

// A placement that cannot write says so in the system's words, for both acts.
TEST_F(PcxFile, APlacementThatCannotWriteSaysWhy)
{
    static uint8_t picture[FRAME_WIDTH * FRAME_HEIGHT];
    DrawCodeTestPicture(picture, FRAME_WIDTH, FRAME_HEIGHT);
    ASSERT_EQ(WritePcxFile(path.c_str(), picture, FRAME_WIDTH, FRAME_HEIGHT), 1);
    for (bool reshaping : {false, true}) {
        FILE *in = std::fopen(path.c_str(), "rb");
        FILE *full = std::fopen("/dev/full", "wb");
        ASSERT_TRUE(in && full);
        ConvertOptions options;
        DefaultConvertOptions(&options);
        char why[WHY_SIZE] = "";
        EXPECT_EQ(PlaceDemoPicture(in, &options, reshaping, full, why), PLACE_UNWRITTEN);
        EXPECT_STREQ(why, std::strerror(ENOSPC));
        std::fclose(in);
        std::fclose(full);
    }
}

}  // namespace
