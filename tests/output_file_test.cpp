// qev_heightmap's output side against what a hostile or careless user has
// made of the place it writes to: it neither replaces what is not a file,
// nor parts links or owners, nor leaves half-written or temporary files,
// whatever signal ends it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "heightfile.h"
#include "imagefixtures.h"
#include "toolrun.h"

namespace {

class OutputFile : public ToolInScratchFolder {};

mode_t ModeOf(const std::string &path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

TEST_F(OutputFile, OutputThatIsNotAFileIsRefusedAndNeverReplaced)
{
    ASSERT_EQ(mkdir(In("folder.pcx").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(In("fifo.pcx").c_str(), 0644), 0);
    Args targets = {"folder.pcx", "fifo.pcx"};
    // A device node can be made only by root.
    if (mknod(In("null.pcx").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        targets.push_back("null.pcx");
    else
        std::printf("not root: the device case is skipped\n");
    for (const std::string &t : targets) {
        mode_t before = ModeOf(In(t));
        ToolRun run = Run({"make", In(t)});
        EXPECT_EQ(run.status, 1) << t;
        EXPECT_NE(run.output.find("cannot write " + In(t)), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(t == "folder.pcx" ? "is a folder" : "not a regular file"),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(ModeOf(In(t)), before) << t << " was changed";
    }
}

TEST_F(OutputFile, OverwritingKeepsTheModeAndALinkStaysALink)
{
    for (mode_t mode : {0600, 0640, 0755}) {
        WriteBytes(In("picture.pcx"), Text("old"));
        ASSERT_EQ(chmod(In("picture.pcx").c_str(), mode), 0);
        ToolRun run = Run({"make", In("picture.pcx")});
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(ModeOf(In("picture.pcx")) & 07777, mode);
        EXPECT_EQ(ReadHeights(In("picture.pcx")).size(), (size_t)W * H);
    }
    ASSERT_EQ(symlink("picture.pcx", In("link.pcx").c_str()), 0);
    ASSERT_EQ(Run({"make", In("link.pcx")}).status, 0);
    EXPECT_TRUE(S_ISLNK(ModeOf(In("link.pcx"))));
    EXPECT_EQ(ReadHeights(In("picture.pcx")).size(), (size_t)W * H);
    EXPECT_EQ(Files(), Args({"link.pcx", "picture.pcx"}));

    // A link to a file not there yet is written through: the file is made,
    // the link kept. One whose folder is missing is refused, saying so.
    ASSERT_EQ(mkdir(In("sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink("sub/new.pcx", In("dangling.pcx").c_str()), 0);
    ToolRun run = Run({"make", In("dangling.pcx")});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(S_ISLNK(ModeOf(In("dangling.pcx"))));
    EXPECT_EQ(ReadHeights(In("sub/new.pcx")).size(), (size_t)W * H);
    ASSERT_EQ(symlink("nowhere/new.pcx", In("lost.pcx").c_str()), 0);
    run = Run({"make", In("lost.pcx")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("is a link to " + In("nowhere/new.pcx") + ", and there is no folder"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(Files(), Args({"dangling.pcx", "link.pcx", "lost.pcx", "picture.pcx", "sub"}));
}

// Stopped while it writes a long animation, the tool removes its temporary
// file; the GIF that was there before stays as it was.
// The bytes a process has written so far, from the kernel's own count.
long BytesWritten(pid_t pid)
{
    Bytes io = ReadBytes("/proc/" + std::to_string(pid) + "/io");
    std::string text(io.begin(), io.end());
    size_t at = text.find("wchar: ");
    return at == std::string::npos ? 0 : std::atol(text.c_str() + at + 7);
}

// Waits (30 s at most) until the tool has written more than `bytes` and
// tells whether it is still running then, so that a signal sent next
// reaches it mid-write. It is left unreaped either way.
bool RunningPast(pid_t pid, long bytes)
{
    for (int i = 0; i < 3000; i++) {
        siginfo_t info{};
        if (waitid(P_PID, (id_t)pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0)
            return false;
        if (BytesWritten(pid) > bytes)
            return true;
        usleep(10000);
    }
    return false;
}

// Whatever signal ends the tool mid-write, SIGKILL and a file grown past its
// limit (SIGXFSZ) included, the old output stays as it was and no temporary
// file is left: the new one has no name until it is whole.
TEST_F(OutputFile, StoppedMidWriteItLeavesTheOldOutputAndNoTemporaryFile)
{
    Bytes heights((size_t)W * H, 100);
    ASSERT_TRUE(WritePcxFile(In("in.pcx").c_str(), heights.data(), W, H));
    for (int signal :
         {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGALRM, SIGXFSZ, SIGKILL}) {
        WriteBytes(In("old.gif"), Text("the old animation"));
        Args before = Files();
        Child tool = Start({"preview", "--frames", "1..10000", In("in.pcx"), In("old.gif")});
        ASSERT_TRUE(RunningPast(tool.pid, 100000)) << "the tool was not writing";
        kill(tool.pid, signal);
        ToolRun run = Finish(tool);
        EXPECT_EQ(run.status, 128 + signal) << "ended by the signal";
        EXPECT_EQ(Files(), before) << "signal " << signal;
        EXPECT_EQ(ReadBytes(In("old.gif")), Text("the old animation"));
    }
}

// A signal the caller ignored (nohup) does not stop the tool.
TEST_F(OutputFile, ASignalIgnoredOnEntryStaysIgnored)
{
    Bytes heights((size_t)W * H, 100);
    ASSERT_TRUE(WritePcxFile(In("in.pcx").c_str(), heights.data(), W, H));
    Child tool = Start({"preview", "--frames", "1..300", In("in.pcx"), In("out.gif")}, {SIGHUP});
    ASSERT_TRUE(RunningPast(tool.pid, 100000)) << "the tool was not writing when signalled";
    kill(tool.pid, SIGHUP);
    ToolRun run = Finish(tool);
    EXPECT_EQ(run.status, 0) << run.output;
    Bytes gif = ReadBytes(In("out.gif"));
    EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
}

// The output is never the input, however it is named; a file with other
// hard links is refused rather than parted from them; as root, a replaced
// file keeps its owner and group.
TEST_F(OutputFile, OutputsKeepTheirInputsLinksAndOwners)
{
    Bytes heights((size_t)W * H, 60);
    ASSERT_TRUE(WritePcxFile(In("q.pcx").c_str(), heights.data(), W, H));
    WriteBytes(In("photo.png"), PngFile(4, 3, PNG_COLOR_TYPE_GRAY, 8, false, Samples(12, 90)));
    ASSERT_EQ(symlink("q.pcx", In("alias.pcx").c_str()), 0);
    Bytes q = ReadBytes(In("q.pcx")), photo = ReadBytes(In("photo.png"));
    struct Case {
        Args args;
        const char *says;
    } cases[] = {
        {{"convert", In("q.pcx"), In("q.pcx")}, "it is the input file"},
        {{"convert", In("q.pcx"), In("alias.pcx")}, "it is the input file"},
        {{"convert", In("alias.pcx"), In("q.pcx")}, "it is the input file"},
        {{"preview", In("photo.png"), In("photo.png")}, "it is the input file"},
    };
    for (const Case &c : cases) {
        ToolRun run = Run(c.args);
        EXPECT_EQ(run.status, 1) << c.args[1];
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
    EXPECT_EQ(ReadBytes(In("q.pcx")), q);
    EXPECT_EQ(ReadBytes(In("photo.png")), photo);

    ASSERT_EQ(link(In("q.pcx").c_str(), In("twin.pcx").c_str()), 0);
    ToolRun run = Run({"make", In("twin.pcx")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("it has 2 hard links"), std::string::npos) << run.output;
    EXPECT_EQ(ReadBytes(In("twin.pcx")), q);

    if (geteuid() != 0) {
        std::printf("not root: the owner case is skipped\n");
        return;
    }
    // The setuid and setgid bits too, which a change of owner clears.
    WriteBytes(In("theirs.pcx"), Text("someone else's"));
    ASSERT_EQ(chown(In("theirs.pcx").c_str(), 4321, 4322), 0);
    ASSERT_EQ(chmod(In("theirs.pcx").c_str(), 06750), 0);
    run = Run({"make", In("theirs.pcx")});
    EXPECT_EQ(run.status, 0) << run.output;
    struct stat info;
    ASSERT_EQ(stat(In("theirs.pcx").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 4322u);
    EXPECT_EQ(info.st_mode & 07777, 06750u);
}

const uid_t NOBODY = 65534;

// In a sticky folder anyone may write in, a link is followed as the system
// follows it (fs.protected_symlinks): only when it is the caller's or the
// folder owner's. Elsewhere any link is. As root only: links of another user.
TEST_F(OutputFile, OutputLinksAreFollowedOnlyWhereTheSystemWould)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a link to another user";
    struct Case {
        const char *folder;
        mode_t mode;
        uid_t folderOwner, linkOwner;
        bool followed;
    } cases[] = {
        {"shared", 01777, 0, NOBODY, false},
        {"theirs", 01777, NOBODY, NOBODY, true},  // the folder owner's link
        {"mine", 01777, NOBODY, 0, true},         // the caller's own
        {"open", 0777, 0, NOBODY, true},          // not sticky
        {"group", 01775, 0, NOBODY, true},        // not writable by all
    };
    for (const Case &c : cases) {
        std::string victim = In(std::string(c.folder) + "-victim.pcx");
        WriteBytes(victim, Text("root's own"));
        std::string folder = In(c.folder), link = folder + "/out.pcx";
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
        ASSERT_EQ(chown(folder.c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
        ASSERT_EQ(lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
        ToolRun run = Run({"make", link});
        EXPECT_TRUE(S_ISLNK(ModeOf(link))) << c.folder;
        if (c.followed) {
            EXPECT_EQ(run.status, 0) << c.folder << ": " << run.output;
            EXPECT_EQ(ReadHeights(victim).size(), (size_t)W * H) << c.folder;
            continue;
        }
        EXPECT_EQ(run.status, 1) << c.folder;
        std::string said = "qev_heightmap: cannot write " + link;
        said.append(": it is a link of user 65534 in ")
            .append(folder)
            .append(", a sticky folder anyone may write in; there a link is followed only for "
                    "its owner or the folder's, as the system does (fs.protected_symlinks)\n");
        EXPECT_EQ(run.output, said);
        EXPECT_EQ(ReadBytes(victim), Text("root's own")) << c.folder;
    }
}

// The names of the temporary file cannot be guessed: another user who
// makes beforehand, in a shared folder, every name the tool's process id
// would once have given it does not stop the write.
TEST_F(OutputFile, TemporaryNamesMadeInAdvanceDoNotStopTheWrite)
{
    std::string shared = In("shared");
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    Child tool = Start({"make", shared + "/out.pcx"}, {}, true);
    ASSERT_GT(tool.pid, 0);
    Args taken;
    for (unsigned attempt = 0; attempt < 100; attempt++) {
        char name[32];
        std::snprintf(name, sizeof name, ".qev-%06x",
                      (unsigned)(tool.pid * 7919u + attempt * 104729u) & 0xFFFFFFu);
        std::string path = shared + "/" + name;
        WriteBytes(path, Text("someone else's"));
        if (geteuid() == 0) {
            EXPECT_EQ(chown(path.c_str(), NOBODY, NOBODY), 0);
        }
        taken.push_back(path);
    }
    EXPECT_TRUE(ReleaseChild(&tool));
    ToolRun run = Finish(tool);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ReadHeights(shared + "/out.pcx").size(), (size_t)W * H);
    for (const std::string &path : taken)
        EXPECT_EQ(ReadBytes(path), Text("someone else's")) << path;
}

}  // namespace
