// What only POSIX has: links, devices, FIFOs, and the paths of WSL.
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <string>

#include "expected_texts.h"
#include "join_run.h"
#include "platform/file_io.h"
#include "platform/new_file.h"
#include "platform/wsl_path.h"

namespace {

// Space is set aside on ext4 only (ext2 and ext3 share its magic number).
bool onExt4(const std::string& path)
{
    struct statfs volume;
    return statfs(path.c_str(), &volume) == 0 && static_cast<unsigned long>(volume.f_type) == 0xEF53;
}

TEST(JoinRows, GivesBackTheSpaceItSetAsideForTheOutput)
{
    // Space for the inputs' size is set aside; an input that ends at its 0x1A takes next to
    // none of it, and the rest is freed.
    TempFolder folder;
    if (!onExt4(folder.path)) GTEST_SKIP() << "no space is set aside here: not ext4";
    std::string in = folder.file("in"), out = folder.file("out.txt");
    writeBytes(in, "a\n\x1A" + std::string(4 << 20, 'z'));
    JoinRun run = joinPaths(folder, {in, in}, ",", out);
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.output, "a,a\r\n,\r\n");
    struct stat status;
    ASSERT_EQ(stat(out.c_str(), &status), 0);
    EXPECT_LT(status.st_blocks * 512, 1 << 16);
}

TEST(GiveBackSpace, FreesAllOfAnOutputLeftEmpty)
{
    // A join that fails before its first row leaves the output on disk, empty: it keeps
    // none of the space set aside for it.
    TempFolder folder;
    if (!onExt4(folder.path)) GTEST_SKIP() << "no space is set aside here: not ext4";
    std::string out = folder.file("out.txt");
    FileHandle file = emptyFileAt(out);
    ASSERT_NE(file, kNoFile);
    EXPECT_TRUE(reserveSpace(file, 8 << 20));
    giveBackSpace(file);
    EXPECT_TRUE(closeFile(file, nullptr));
    struct stat status;
    ASSERT_EQ(stat(out.c_str(), &status), 0);
    EXPECT_EQ(status.st_size, 0);
    EXPECT_EQ(status.st_blocks, 0);
}

TEST(CreateOutput, RefusesWhatIsNoPlainFile)
{
    // A device would take the rows and lose them; a FIFO would block the open.
    TempFolder folder;
    std::string in = folder.file("in");
    writeBytes(in, "1\n");
    ASSERT_EQ(mkfifo(folder.file("fifo.txt").c_str(), 0600), 0);
    // A device opens, and refusing it is the program's own finding; a FIFO without a
    // reader does not open, and the system says why.
    const std::pair<std::string, std::string> cases[] = {
        {"/dev/full", kExpectedReasonNoPlainFile}, {folder.file("fifo.txt"), systemWords(folder, ENXIO)}};
    for (const auto& [name, words] : cases) {
        SCOPED_TRACE(name);
        JoinRun run = joinPaths(folder, {in, in}, ",", name);
        EXPECT_FALSE(run.ok);
        EXPECT_EQ(run.console,
                  crlf(kExpectedOutputNotCreatedBefore + name + kExpectedOutputNotCreatedAfter) +
                      reason(words));
    }
}

TEST(WindowsPath, IsWhatWslpathPrints)
{
    const struct {
        const char* path;
        const char* distribution;
        const char* windows;  // nullptr: no Windows form
    } cases[] = {
        {"/mnt/c/Users/hanako/out.txt", "Ubuntu", "C:\\Users\\hanako\\out.txt"},
        {"/mnt/d", nullptr, "D:\\"},
        {"/home/hanako/a b.txt", "Ubuntu", "\\\\wsl.localhost\\Ubuntu\\home\\hanako\\a b.txt"},
        {"/mnt/cd/x.txt", "Debian", "\\\\wsl.localhost\\Debian\\mnt\\cd\\x.txt"},
        {"/home/hanako/out.txt", nullptr, nullptr},
        {"out.txt", "Ubuntu", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        char out[kWindowsPathSize];
        bool made = windowsPathOf(c.path, c.distribution, out, sizeof out);
        EXPECT_EQ(made, c.windows != nullptr);
        if (made && c.windows != nullptr) {
            EXPECT_STREQ(out, c.windows);
        }
    }
}

TEST(JoinRows, ReportsAnInputThatCannotBeRead)
{
    // This file opens, but reading it from offset 0 fails.
    TempFolder folder;
    std::string in = folder.file("in");
    writeBytes(in, "1\n");
    JoinRun run = joinPaths(folder, {in, "/proc/self/mem"}, ",", folder.file("out.txt"));
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.console, crlf(kExpectedInputNotReadBefore + "/proc/self/mem" +
                                kExpectedInputNotReadAfter) +
                               inputReason("/proc/self/mem", systemWords(folder, EIO)));
}

}  // namespace
