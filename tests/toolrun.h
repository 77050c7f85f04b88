// qev_heightmap run as a child process beside a scratch folder, with a bound
// on its time and, outside the sanitizer build, on its address space; and
// what the tests read back of its work.
#ifndef QEV_TOOLRUN_H
#define QEV_TOOLRUN_H

#include <sys/resource.h>

#include <algorithm>
#include <string>
#include <vector>

#include "childrun.h"
#include "heightmap/pcx.h"
#include "render/render.h"
#include "testfiles.h"

typedef std::vector<std::string> Args;
typedef std::vector<uint8_t> Bytes;

const int W = FRAME_WIDTH;
const int H = FRAME_HEIGHT;

// What one convert may take, as the tool's help says, with room for the
// program and its libraries. The sanitizers reserve far more address space
// than they use, so their build runs without the bound.
const rlim_t TOOL_ADDRESS_SPACE = 320u << 20;
const int TOOL_SECONDS = 30;
#if defined(__SANITIZE_ADDRESS__)
const bool TOOL_MEMORY_BOUND = false;
#else
const bool TOOL_MEMORY_BOUND = true;
#endif

// A file the tool is to refuse, and what its one line says.
struct Refusal {
    const char *name;
    Bytes file;
    const char *says;
};

struct ToolRun {
    int status;           // exit status, or 128 + the signal that ended it
    std::string output;   // stdout and stderr
    long peakResidentKb;  // counting what the test held when it started it
};

// What each suite that runs the tool derives its own fixture from.
class ToolInScratchFolder : public InScratchFolder {
  protected:
    std::string In(const std::string &name) const
    {
        return dir + "/" + name;
    }

    // Starts the tool, with the given signals ignored, and held until
    // ReleaseChild when asked, within addressSpace; Finish must follow.
    Child Start(const Args &args, const std::vector<int> &ignored = {}, bool held = false,
                rlim_t addressSpace = TOOL_ADDRESS_SPACE) const
    {
        ChildCommand command;
        command.program = QEV_TOOL_PATH;
        command.args = args;
        command.ignoredSignals = ignored;
        command.held = held;
        command.seconds = TOOL_SECONDS;
        command.mergeErrors = true;
        command.addressSpace = TOOL_MEMORY_BOUND ? addressSpace : 0;
        return StartChild(command);
    }

    // Waits for a started tool, killing it after TOOL_SECONDS.
    ToolRun Finish(const Child &child) const
    {
        ChildResult run = FinishChild(child);
        if (run.timedOut)
            ADD_FAILURE() << "the tool did not end within " << TOOL_SECONDS << " s";
        return {run.status, run.output, run.peakResidentKb};
    }

    ToolRun Run(const Args &args) const
    {
        return Finish(Start(args));
    }

    // The files in the scratch folder, sorted, dot files too.
    Args Files() const
    {
        return FolderListing(dir);
    }

    // Heights as the demo's reader reads them back; empty if it refuses.
    Bytes ReadHeights(const std::string &path) const
    {
        std::vector<uint32_t> words((size_t)W * H);
        if (!ReadPcxFile(path.c_str(), W * H, words.data()))
            return Bytes();
        Bytes heights(words.size());
        for (size_t i = 0; i < words.size(); i++) {
            EXPECT_EQ(words[i] % GREY_WORD, 0u) << "entry " << i << " is not grey";
            heights[i] = (uint8_t)words[i];
        }
        return heights;
    }

    // Each file, converted, is refused with status 1 in one line that names
    // it and says why, and leaves no file behind.
    void ExpectRefused(const std::vector<Refusal> &cases)
    {
        for (const Refusal &c : cases)
            WriteBytes(In(c.name), c.file);
        Args inputs = Files();
        for (const Refusal &c : cases) {
            ToolRun run = Run({"convert", In(c.name), In("out.pcx")});
            EXPECT_EQ(run.status, 1) << c.name << ": " << run.output;
            std::string prefix = "qev_heightmap: cannot convert " + In(c.name) + ": ";
            EXPECT_EQ(run.output.rfind(prefix, 0), 0u) << c.name << ": " << run.output;
            EXPECT_NE(run.output.find(c.says), std::string::npos) << c.name << ": " << run.output;
            EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << c.name;
            EXPECT_EQ(Files(), inputs) << c.name << ": no file may appear";
        }
    }

    // Converts an image with the given options; the heights, or empty.
    Bytes Convert(const std::string &image, Args options)
    {
        std::string out = In("out.pcx");
        std::remove(out.c_str());
        options.insert(options.begin(), "convert");
        options.push_back(image);
        options.push_back(out);
        ToolRun run = Run(options);
        EXPECT_EQ(run.status, 0) << image << ": " << run.output;
        EXPECT_EQ(run.output, "");
        return ReadHeights(out);
    }
};

#endif
