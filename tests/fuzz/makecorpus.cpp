// Writes the fuzzer's seed pictures into a folder: a whole picture from the
// project's writer, and streams the writer never makes (runs across line
// ends, empty runs, a run past the last entry, early ends) behind its header.
// usage: qev_makecorpus FOLDER
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "corpusfile.h"
#include "defaultpicture.h"
#include "heightmap/pcx.h"
#include "pcxwrite.h"

typedef std::vector<uint8_t> Bytes;

static const int W = FRAME_WIDTH;
static const int H = FRAME_HEIGHT;
static const size_t HEADER = PCX_HEADER_SIZE;

static Bytes WholePicture()
{
    std::vector<uint8_t> heights((size_t)W * H);
    DrawDefaultHeightMap(heights.data());
    Bytes file(PcxMaxFileSize(W, H));
    file.resize(EncodePcx(heights.data(), W, H, file.data()));
    return file;
}

// The writer's header, then the given stream.
static Bytes BehindHeader(const Bytes &whole, const Bytes &stream)
{
    Bytes file(HEADER + stream.size());
    std::copy(whole.begin(), whole.begin() + HEADER, file.begin());
    std::copy(stream.begin(), stream.end(), file.begin() + HEADER);
    return file;
}

// Runs of `length` copies (1..63) up to count entries, crossing line ends
// unless length divides the width; the last run reaches past count when
// length does not divide it. emptyRuns puts a run of none after each.
static Bytes Runs(int count, int length, bool emptyRuns)
{
    Bytes s;
    for (int k = 0; k < count; k += length) {
        s.push_back((uint8_t)(PCX_RUN_FLAGS | length));
        s.push_back((uint8_t)(k / length * 7));
        if (emptyRuns) {
            s.push_back((uint8_t)PCX_RUN_FLAGS);
            s.push_back(0xAA);
        }
    }
    return s;
}

static bool Write(const std::string &path, const Bytes &b)
{
    return WriteCorpusFile("qev_makecorpus", path, b);
}

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qev_makecorpus FOLDER\n");
        return 2;
    }
    std::string dir = argv[1];
    Bytes whole = WholePicture();
    Bytes truncated(whole.begin(), whole.begin() + (long)(whole.size() / 2));
    Bytes runValueMissing = BehindHeader(whole, {0x10, 0x20, 0xC5});
    bool ok = Write(dir + "/whole.pcx", whole) && Write(dir + "/truncated.pcx", truncated) &&
              Write(dir + "/runs-across-lines.pcx", BehindHeader(whole, Runs(W * H, 48, false))) &&
              Write(dir + "/empty-runs.pcx", BehindHeader(whole, Runs(W * H, 48, true))) &&
              Write(dir + "/run-past-end.pcx", BehindHeader(whole, Runs(W * H, 63, false))) &&
              Write(dir + "/run-value-missing.pcx", runValueMissing) &&
              Write(dir + "/header-only.pcx", Bytes(whole.begin(), whole.begin() + HEADER));
    return ok ? 0 : 1;
}
