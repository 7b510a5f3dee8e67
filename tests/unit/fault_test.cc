// Read, write and close failures, made by the in-memory stand-in of the file access.
#include <string>
#include <vector>

#include "expected_texts.h"
#include "fake_file_io.h"
#include "join_run.h"
#include "front/driver.h"
#include "join/join_engine.h"

#include <gtest/gtest.h>

namespace {

// Console texts go out with CR LF line ends; a file name stands between the two parts.
std::string aboutFile(const std::string& before, const std::string& name,
                      const std::string& after)
{
    std::string text = before;
    text.append(name).append(after);
    return crlf(text);
}

struct FaultRun {
    bool ok;
    std::string output;
    std::string console;
};

// The engine's phases as the driver runs them, over files of the stand-in.
FaultRun joinFakes(std::vector<std::string> paths)
{
    Console console{};
    startReader(&console.input, standardInput(), console.inputBlock, kConsoleBlockSize);
    console.output.file = standardOutput();
    std::vector<char*> arguments{const_cast<char*>("sidejoin")};
    for (std::string& path : paths) arguments.push_back(path.data());
    int n = static_cast<int>(paths.size());
    InputTable table;
    JoinSettings settings{",", 1, "out.txt"};
    FaultRun run{false, "", ""};
    if (openInputs(&console, &table, n + 1, arguments.data(), arguments.data())) {
        OutputFile output;
        if (createOutput(&console, &output, settings.outputName, settings.outputName, &table,
                         n)) {
            JoinBuffers buffers{};
            run.ok = allocateBuffers(&console, &table, &buffers) &&
                     joinRows(&console, &table, n, settings, &output, &buffers);
            run.ok = releaseAll(&console, &table, n, &output, &buffers) && run.ok;
        }
    }
    run.output = fakeFiles().contents["out.txt"];
    run.console = fakeFiles().contents["<stdout>"];
    return run;
}

const std::string kNotWritten =
    aboutFile(kExpectedOutputNotWrittenBefore, "out.txt", kExpectedOutputNotWrittenAfter);

TEST(Faults, AReadErrorAfterSomeLinesEndsTheRunWithItsMessage)
{
    FakeFiles& files = resetFakeFiles();
    files.contents = {{"a", "a1\na2\na3\n"}, {"b", "b1\nb2\n"}};
    files.failingInput = "a";
    files.readableBytes = 3;
    FaultRun run = joinFakes({"a", "b"});
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.console, aboutFile(kExpectedInputNotReadBefore, "a", kExpectedInputNotReadAfter));
}

TEST(Faults, AFailedWriteIsReportedWhereverItFalls)
{
    for (long long writable : {0LL, 1LL, 7LL, 100000LL}) {
        SCOPED_TRACE(writable);
        FakeFiles& files = resetFakeFiles();
        files.contents = {{"a", std::string(300000, 'a') + "\n"}, {"b", "b\n"}};
        files.writableBytes = writable;
        FaultRun run = joinFakes({"a", "b"});
        EXPECT_FALSE(run.ok);
        EXPECT_EQ(run.console, kNotWritten);
        EXPECT_EQ(run.output.size(), static_cast<std::size_t>(writable));
    }
}

TEST(Faults, AFailedCloseOfTheOutputIsAFailedWrite)
{
    FakeFiles& files = resetFakeFiles();
    files.contents = {{"a", "1\n"}, {"b", "2\n"}};
    files.closeFails = true;
    FaultRun run = joinFakes({"a", "b"});
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.console, kNotWritten);
}

TEST(Faults, AFailedWriteStopsTheJoinInsideAnEndlessLine)
{
    FakeFiles& files = resetFakeFiles();
    files.contents = {{"b", "b\n"}};
    files.endless = {"a"};
    files.writableBytes = 5000;
    FaultRun run = joinFakes({"a", "b"});
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.console, kNotWritten);
    EXPECT_LE(files.bytesReadAfterFailedWrite, static_cast<long long>(kLineBufferSize))
        << "read on after the output failed";
}

TEST(Driver, WaitsForEnterAfterAFailureOnAConsoleOfItsOwn)
{
    // A console of its own: the message, then the usage text's last line and a wait that
    // takes one line. One shared with a command prompt, or none: the message alone.
    std::string miss = aboutFile(kExpectedEchoLineBefore, "a", "") +
                       aboutFile(kExpectedEchoLineBefore, "missing", "") +
                       aboutFile(kExpectedOpenFailure, "", "");
    const struct {
        int processes;
        std::string shown;
    } cases[] = {
        {1, miss + aboutFile(kExpectedPressEnter, "", "")},
        {2, miss},
        {0, miss},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.processes);
        FakeFiles& files = resetFakeFiles();
        files.contents = {{"a", "1\n"}, {"<stdin>", "\nsecond"}};
        std::vector<std::string> args{"sidejoin", "a", "missing"};
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        EXPECT_EQ(runProgram(3, argv.data(), argv.data(), c.processes), kExitFailure);
        EXPECT_EQ(files.contents["<stdout>"], c.shown);
    }
}

}  // namespace
