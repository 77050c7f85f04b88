// The files the tools share, through their own functions (tools/common): the
// temporary names no one can guess, and what is refused as an input or an
// output by its kind, in the same words and with the same errno wherever it
// is refused, by the check before any work or by the open after it.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "inputfile.h"
#include "outfile.h"
#include "tempname.h"
#include "testfiles.h"

namespace {

const std::string LETTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

class CommonFiles : public InScratchFolder {};

// Every name is the prefix and TEMP_NAME_RANDOM of the 62 letters and
// digits; no two of many are alike and every letter turns up. A name that
// does not fit is refused, saying so in errno.
TEST(TempNames, AreRandomLettersOrRefusedWithTheReason)
{
    std::set<std::string> names;
    std::set<char> seen;
    for (int i = 0; i < 2000; i++) {
        char name[32];
        ASSERT_EQ(MakeTempName("p-", name, sizeof name), 1);
        std::string text = name;
        ASSERT_EQ(text.size(), 2 + TEMP_NAME_RANDOM);
        ASSERT_EQ(text.substr(0, 2), "p-");
        for (char c : text.substr(2)) {
            ASSERT_NE(LETTERS.find(c), std::string::npos) << text;
            seen.insert(c);
        }
        names.insert(text);
    }
    EXPECT_EQ(names.size(), 2000u);
    EXPECT_EQ(seen.size(), LETTERS.size());

    char exact[2 + TEMP_NAME_RANDOM + 1];
    EXPECT_EQ(MakeTempName("p-", exact, sizeof exact), 1);
    errno = 0;
    EXPECT_EQ(MakeTempName("p-", exact, sizeof exact - 1), 0);
    EXPECT_EQ(errno, ENAMETOOLONG);
}

TEST(TempNames, RandomBytesComeFromTheSystem)
{
    unsigned char a[64], b[64];
    ASSERT_EQ(RandomBytes(a, sizeof a), 1);
    ASSERT_EQ(RandomBytes(b, sizeof b), 1);
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
}

// A folder, a FIFO, a device, a socket, a file of two hard links and a path
// whose folder is missing: each refused by what it is, as an input and as
// an output. An output's open after its check refuses with the errno of the
// check's reason, and leaves nothing behind.
TEST_F(CommonFiles, WhatIsNotARegularFileIsRefusedByItsKind)
{
    ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
    // A socket's file stays once the socket is closed.
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::string socketPath = dir + "/socket";
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    int bound = sock >= 0 ? bind(sock, (sockaddr *)&address, sizeof address) : -1;
    if (sock >= 0)
        close(sock);
    ASSERT_EQ(bound, 0);
    WriteBytes(dir + "/linked", {1, 2, 3});
    ASSERT_EQ(link((dir + "/linked").c_str(), (dir + "/other").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", (dir + "/device").c_str()), 0);

    struct Case {
        std::string path;
        const char *input;   // OpenInputFile's reason; NULL when it opens
        std::string output;  // CanWriteOutput's
        int error;           // OpenOutputFile's errno after the check
    } cases[] = {
        {dir + "/folder", "it is a folder, not a regular file", "it is a folder", EEXIST},
        {dir + "/fifo", "it is a FIFO, not a regular file", "it is a FIFO, not a regular file",
         EEXIST},
        {dir + "/device", "it is a character device, not a regular file",
         "it is a character device, not a regular file", EEXIST},
        {socketPath, "No such device or address", "it is a socket, not a regular file", EEXIST},
        {dir + "/linked", NULL, "it has 2 hard links, which a new file in its place would part",
         EMLINK},
        {dir + "/missing/out.pcx", "No such file or directory",
         "there is no folder " + dir + "/missing", ENOENT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        std::string why;
        FILE *in = OpenInputFile(c.path.c_str(), &why);
        if (c.input)
            EXPECT_EQ(why, c.input);
        else
            EXPECT_NE(in, nullptr) << why;
        if (in)
            std::fclose(in);
        why.clear();
        OutputCheck check;
        EXPECT_EQ(CanWriteOutput(c.path.c_str(), &check, &why), 0);
        EXPECT_EQ(why, c.output);
        OutputFile out;
        errno = 0;
        EXPECT_EQ(OpenOutputFile(c.path.c_str(), &out, &check), 0);
        EXPECT_EQ(errno, c.error);
    }
    EXPECT_EQ(FolderListing(dir),
              (std::vector<std::string>{"device", "fifo", "folder", "linked", "other", "socket"}));
}

// A file written through its check and open takes the target's place whole,
// the target named as given; nothing else is left in the folder.
TEST_F(CommonFiles, AnOutputIsWrittenWholeUnderItsName)
{
    std::string path = dir + "/out.pcx";
    WriteBytes(path, {9, 9});
    std::string why;
    OutputCheck check;
    ASSERT_EQ(CanWriteOutput(path.c_str(), &check, &why), 1) << why;
    OutputFile out;
    ASSERT_EQ(OpenOutputFile(path.c_str(), &out, &check), 1);
    EXPECT_EQ(check.folder, -1) << "the open takes the check's folder";
    EXPECT_EQ(out.target, path);
    EXPECT_EQ(std::fwrite("new", 1, 3, out.file), 3u);
    EXPECT_EQ(FolderListing(dir), std::vector<std::string>{"out.pcx"});
    ASSERT_EQ(FinishOutputFile(&out, 1), 1);
    EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{'n', 'e', 'w'}));
    EXPECT_EQ(FolderListing(dir), std::vector<std::string>{"out.pcx"});
}

// Each check is a value of its own: two paths checked, then their folders
// swapped for others, each open goes on from the folder its own check found.
TEST_F(CommonFiles, EachOpenGoesOnFromItsOwnCheck)
{
    const char *const names[] = {"one", "two"};
    OutputCheck checks[2];
    std::string why;
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(mkdir((dir + "/" + names[i]).c_str(), 0755), 0);
        std::string path = dir + "/" + names[i] + "/out.pcx";
        ASSERT_EQ(CanWriteOutput(path.c_str(), &checks[i], &why), 1) << why;
    }
    for (const char *name : names) {
        std::string folder = dir + "/" + name;
        ASSERT_EQ(rename(folder.c_str(), (folder + "-checked").c_str()), 0);
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    }
    for (int i = 0; i < 2; i++) {
        std::string path = dir + "/" + names[i] + "/out.pcx";
        OutputFile out;
        ASSERT_EQ(OpenOutputFile(path.c_str(), &out, &checks[i]), 1);
        ASSERT_EQ(FinishOutputFile(&out, std::fputs(names[i], out.file) >= 0), 1);
        std::string checked = dir + "/" + names[i] + "-checked/out.pcx";
        std::vector<uint8_t> written(names[i], names[i] + std::strlen(names[i]));
        EXPECT_EQ(ReadBytes(checked), written) << "not in the folder its check found";
        EXPECT_EQ(FolderListing(dir + "/" + names[i]), std::vector<std::string>());
    }
}

TEST(OutputFolders, AreTheFoldersTheNamesGoIn)
{
    const char *const cases[][2] = {
        {"out.pcx", "."}, {"/out.pcx", "/"}, {"a/out.pcx", "a"}, {"/a/b/out.pcx", "/a/b"}};
    for (const auto &c : cases)
        EXPECT_EQ(FolderOf(c[0]), c[1]) << c[0];
}

}  // namespace
