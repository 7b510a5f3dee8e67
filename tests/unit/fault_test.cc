// Read, write and close failures, made by the in-memory stand-in of the file access.
#include <string>
#include <vector>

using namespace std::string_literals;

#include "expected_texts.h"
#include "fake_file_io.h"
#include "join_run.h"
#include "front/driver.h"
#include "join/join.h"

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
    bool newFileLeft;  // a new file outlived the run
};

// The engine's entries as the driver takes them, over files of the stand-in.
FaultRun joinFakes(std::vector<std::string> paths, const std::string& delimiter = ",")
{
    Console console;
    openTestConsole(&console, standardInput(), standardOutput(), &stepSet(fastestSteps()));
    JoinOptions options = defaultJoinOptions();
    options.sampleSize = 64;  // late decisions within reach of small files
    FaultRun run{attemptJoin(&console, paths, delimiter, "out.txt", options).ok, "", "", false};
    run.output = fakeFiles().contents.count("out.txt") ? fakeFiles().contents["out.txt"] : "<none>";
    for (const auto& [path, contents] : fakeFiles().contents)
        if (path.size() > 4 && path.compare(path.size() - 4, 4, kFakeNewSuffix) == 0) run.newFileLeft = true;
    run.console = fakeFiles().contents["<stdout>"];
    return run;
}

// What the platform says of an error code, as the program shows it on the stand-in's
// standard output: the reason line's words.
std::string standInWords(unsigned long code)
{
    std::string& out = fakeFiles().contents["<stdout>"];
    std::size_t before = out.size();
    Console console;
    openTestConsole(&console, kNoFile, standardOutput(), &stepSet(fastestSteps()));
    printWords(&console, code);
    std::string words = out.substr(before);
    out.resize(before);
    return words;
}

const std::string kNotWritten =
    aboutFile(kExpectedOutputNotWrittenBefore, "out.txt", kExpectedOutputNotWrittenAfter);
const std::string kNotRead = aboutFile(kExpectedInputNotReadBefore, "a", kExpectedInputNotReadAfter);

TEST(Faults, AReadErrorAfterSomeLinesEndsTheRunWithItsMessage)
{
    FakeFiles& files = resetFakeFiles();
    files.contents = {{"a", "a1\na2\na3\n"}, {"b", "b1\nb2\n"}};
    files.failingInput = "a";
    files.readableBytes = 3;
    FaultRun run = joinFakes({"a", "b"});
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.console, kNotRead + inputReason("a", standInWords(kFakeReadFault)));
}

TEST(Faults, AnInputThatCannotBeReadOrSeekedBackEndsTheRunBeforeTheOutput)
{
    // Its first read, or the seek back after its first bytes decided its encoding, or the
    // decision ahead and its seek back (ASCII for the first 64 bytes, beside Shift-JIS): each
    // ends the run with its message, and no output is made.
    const std::string utf16 = "\xFF\xFEu\0\n\0"s, late = std::string(100, 'a') + "\xC3\xA9\n";
    const struct {
        const char* what;
        std::string content;
        long long readable;   // -1: every read works
        int seekBacks;        // -1: every seek back works
    } cases[] = {
        {"first read of a UTF-16 input", utf16, 0, -1},
        {"seek back after the decision at opening", utf16, -1, 0},
        {"a read while deciding ahead", late, 100, -1},
        {"seek back to its first byte above ASCII", late, -1, 1},
        {"seek back after the bytes that decide it", late, -1, 2},
        {"seek back to its start after deciding ahead", late, -1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeFiles& files = resetFakeFiles();
        files.contents = {{"a", c.content}, {"b", "\x82\xA0\n"}};
        if (c.readable >= 0) files.failingInput = "a", files.readableBytes = c.readable;
        if (c.seekBacks >= 0) files.unseekable = "a", files.seekBacksAllowed = c.seekBacks;
        FaultRun run = joinFakes({"a", "b"});
        EXPECT_FALSE(run.ok);
        unsigned long error = c.readable >= 0 ? kFakeReadFault : kFakeNoSeek;
        EXPECT_EQ(run.console, kNotRead + inputReason("a", standInWords(error)));
        EXPECT_EQ(run.output, "<none>");
    }
}

TEST(Faults, AFailedSeekBackOfALateDecisionIsReported)
{
    // Nothing decided before the join: the input decides on its first byte above ASCII, and
    // reads on from there.
    FakeFiles& files = resetFakeFiles();
    files.contents = {{"a", std::string(100, 'a') + "\n\x82\xA0\n"}, {"b", "b\n"}};
    files.unseekable = "a";
    files.seekBacksAllowed = 1;  // the one after the decision at opening
    FaultRun run = joinFakes({"a", "b"});
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.console, kNotRead + inputReason("a", standInWords(kFakeNoSeek)));
}

TEST(Faults, AJoinThatDoesNotFinishLeavesTheNameAsItWas)
{
    // Wherever the write fails, a read fails in the join, the close tells of lost data, or
    // the whole file cannot take the name: the message, and the name holds what it held,
    // over an old file and to a new name. Nothing else is left.
    const std::string kOld = "old rows\r\n";
    const struct {
        const char* what;
        long long writable;  // -1: no limit
        long long readable;  // of input a, -1: all of it
        bool closeFails;
        bool namingFails;
        std::string shown;
    } cases[] = {
        {"no byte written", 0, -1, false, false, kNotWritten + reason(standInWords(kFakeDiskFull))},
        {"one byte written", 1, -1, false, false, kNotWritten + reason(standInWords(kFakeDiskFull))},
        {"seven bytes written", 7, -1, false, false, kNotWritten + reason(standInWords(kFakeDiskFull))},
        {"a block written", 100000, -1, false, false, kNotWritten + reason(standInWords(kFakeDiskFull))},
        {"a read fails in the join", -1, 200000, false, false,
         kNotRead + inputReason("a", standInWords(kFakeReadFault))},
        {"the close fails", -1, -1, true, false, kNotWritten + reason(standInWords(kFakeWriteFault))},
        {"the name is not taken", -1, -1, false, true, kNotWritten + reason(standInWords(kFakeNoRight))},
    };
    for (bool existing : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (existing ? ", over an old file" : ", a new name"));
            FakeFiles& files = resetFakeFiles();
            files.contents = {{"a", std::string(300000, 'a') + "\n"}, {"b", "b\n"}};
            if (existing) files.contents["out.txt"] = kOld;
            files.writableBytes = c.writable;
            if (c.readable >= 0) files.failingInput = "a", files.readableBytes = c.readable;
            files.closeFails = c.closeFails;
            files.namingFails = c.namingFails;
            FaultRun run = joinFakes({"a", "b"});
            EXPECT_FALSE(run.ok);
            EXPECT_EQ(run.console, c.shown);
            EXPECT_EQ(run.output, existing ? kOld : "<none>");
            EXPECT_FALSE(run.newFileLeft);
        }
    }
}

TEST(Faults, WhatANamingThatFailedLeavesIsNamed)
{
    // A whole new file that could not be removed, and an old one set aside that could not
    // be put back: each reason line names the file, where the user finds it, and the old
    // one's is told to hold the old contents.
    const std::string kOld = "old rows\r\n";
    for (bool aside : {false, true}) {
        SCOPED_TRACE(aside ? "the old one aside too" : "the new one left");
        FakeFiles& files = resetFakeFiles();
        files.contents = {{"a", "1\n"}, {"b", "2\n"}, {"out.txt", kOld}};
        files.namingFails = files.newFileStays = true;
        files.oldFileAside = aside;
        FaultRun run = joinFakes({"a", "b"});
        EXPECT_FALSE(run.ok);
        std::string words = standInWords(kFakeNoRight);
        EXPECT_EQ(run.console, kNotWritten + inputReason("out.txt.new", words) +
                                   (aside ? crlf(kExpectedOldContentsIn) + inputReason("out.txt.aside", words) : ""));
        EXPECT_EQ(fakeFiles().contents["out.txt.new"], "1,2\r\n,\r\n");
        EXPECT_EQ(run.output, aside ? "<none>" : kOld);
        if (aside) {
            EXPECT_EQ(fakeFiles().contents["out.txt.aside"], kOld);
        }
    }
}

TEST(Faults, EveryFileTheNewOneLeavesIsTold)
{
    // A new file that a failed join drops, and cannot be removed, is named after the
    // failure's reason; the old file, set aside as the whole join took the name and not
    // removed, are named after a line that says so, and the run is whole.
    const std::string words = standInWords(kFakeNoRight);
    FakeFiles& files = resetFakeFiles();
    std::string lines;
    for (int i = 0; i < 100; ++i) lines += std::to_string(i).append("\n");
    files.contents = {{"a", lines}, {"b", "b1\nb2\n"}};
    files.failingInput = "a";
    files.readableBytes = 200;  // past its first bytes, which decide it: in the join
    files.droppedStays = true;
    FaultRun run = joinFakes({"a", "b"});
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.console, kNotRead + inputReason("a", standInWords(kFakeReadFault)) +
                               inputReason("out.txt.new", words));
    EXPECT_EQ(run.output, "<none>");

    resetFakeFiles();
    files.contents = {{"a", "1\n"}, {"b", "2\n"}, {"out.txt", "old rows\r\n"}};
    files.asideStays = true;
    run = joinFakes({"a", "b"});
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.console, crlf(kExpectedFileLeftBehind) + inputReason("out.txt.aside", words));
    EXPECT_EQ(run.output, "1,2\r\n,\r\n");
    EXPECT_EQ(fakeFiles().contents["out.txt.aside"], "old rows\r\n");
}

TEST(Faults, AnOutputThatCannotBeMadeLeavesWhatWasThere)
{
    const std::string kNotCreated =
        aboutFile(kExpectedOutputNotCreatedBefore, "out.txt", kExpectedOutputNotCreatedAfter);
    for (bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "an existing output" : "a new output");
        FakeFiles& files = resetFakeFiles();
        files.contents = {{"a", "1\n"}, {"b", "2\n"}};
        if (existing) files.contents["out.txt"] = "old rows\r\n";
        files.uncreatable = "out.txt";
        FaultRun run = joinFakes({"a", "b"});
        EXPECT_FALSE(run.ok);
        EXPECT_EQ(run.console, kNotCreated + reason(standInWords(kFakeNoRight)));
        EXPECT_EQ(run.output, existing ? "old rows\r\n" : "<none>");
    }
}

TEST(Faults, AFailedWriteStopsTheJoinWhereverItFails)
{
    // Inside an endless line (one by one, in stretches), or among short lines, which two
    // inputs take in batches and twenty in lanes, or among 99 inputs whose lanes of four
    // windows use up a block every few dozen rows: the join stops reading once the output
    // has failed, at most a block later; the lanes within their run of rows, before any
    // input's block is refilled again (which would read nearly all of the blocks' room).
    const struct {
        int n;
        std::size_t pad;  // bytes before each line's number
        std::size_t most; // read after the failed write
    } cases[] = {{0, 0, kPieceBufferSize}, {2, 0, kPieceBufferSize}, {20, 0, kPieceBufferSize},
                 {99, 110, kPieceBufferSize / 2}};
    for (auto [n, pad, most] : cases) {
        SCOPED_TRACE(n == 0 ? "an endless line" : std::to_string(n) + " inputs");
        FakeFiles& files = resetFakeFiles();
        std::vector<std::string> names;
        if (n == 0) {
            files.contents = {{"b", "b\n"}};
            files.endless = {"a"};
            names = {"a", "b"};
        }
        std::string lines;
        // Past the first write (a row buffer of rows) and the lanes' run of rows after it.
        int count = pad > 0 ? 2000 : 300000;
        for (int i = 0; i < count && n > 0; ++i)
            lines += std::string(pad, 'x') + std::to_string(i % 97) + "\n";
        for (int j = 0; j < n; ++j) {
            names.push_back("in" + std::to_string(j));
            files.contents[names.back()] = lines;
        }
        files.writableBytes = 5000;
        FaultRun run = joinFakes(names);
        EXPECT_FALSE(run.ok);
        EXPECT_EQ(run.console, kNotWritten + reason(standInWords(kFakeDiskFull)));
        EXPECT_LE(files.bytesReadAfterFailedWrite, static_cast<long long>(most))
            << "read on after the output failed";
    }
}

TEST(Driver, WaitsForEnterAfterAFailureOnAConsoleOfItsOwn)
{
    // A console of its own: the message, then the usage text's last line and a wait that
    // takes one line. One shared with a command prompt, or none: the message alone.
    resetFakeFiles();
    std::string miss = aboutFile(kExpectedEchoLineBefore, "a", "") +
                       aboutFile(kExpectedEchoLineBefore, "missing", "") +
                       aboutFile(kExpectedOpenFailure, "", "") +
                       inputReason("missing", standInWords(kFakeNotFound));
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
        EXPECT_EQ(runProgram(3, argv.data(), argv.data(), nullptr, c.processes), kExitFailure);
        EXPECT_EQ(files.contents["<stdout>"], c.shown);
    }
}

}  // namespace
