// The engine over what only POSIX file systems have: links, devices that fail.
#include <unistd.h>

#include <string>

#include "expected_texts.h"
#include "join_run.h"

namespace {

TEST(CreateOutput, RefusesEveryNameOfAnInput)
{
    TempFolder folder;
    std::string input = folder.file("in.txt");
    writeBytes(input, "keep\n");
    ASSERT_EQ(link(input.c_str(), folder.file("hard.txt").c_str()), 0);
    ASSERT_EQ(symlink("in.txt", folder.file("soft.txt").c_str()), 0);
    std::string other = folder.file("other");
    writeBytes(other, "o\n");
    for (const std::string& name :
         {input, folder.file("hard.txt"), folder.file("soft.txt"), folder.path + "/./in.txt",
          folder.path + "/../" + folder.path.substr(folder.path.rfind('/') + 1) + "/in.txt"}) {
        SCOPED_TRACE(name);
        JoinRun run = joinPaths(folder, {other, input}, ",", name);
        EXPECT_FALSE(run.ok);
        EXPECT_EQ(run.console, crlf(kExpectedOutputIsAnInputBefore + name +
                                   kExpectedOutputIsAnInputAfter));
        EXPECT_EQ(readBytes(input), "keep\n");
    }
}

TEST(JoinRows, ReportsAFullDisk)
{
    TempFolder folder;
    std::string in = folder.file("in");
    writeBytes(in, "1\n");
    JoinRun run = joinPaths(folder, {in, in}, ",", "/dev/full");
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.console, crlf(kExpectedOutputNotWrittenBefore + "/dev/full" +
                                kExpectedOutputNotWrittenAfter));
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
                                kExpectedInputNotReadAfter));
}

}  // namespace
