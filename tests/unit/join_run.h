// Runs the join engine's phases the way the driver does, over real files.
#pragma once

#include <cerrno>
#include <string>
#include <vector>

#include "expected_texts.h"
#include "join_harness.h"
#include "test_files.h"

// A console whose output lands in a file, so messages can be read back.
struct TestConsole {
    Console console{};
    std::string path;
    explicit TestConsole(const TempFolder& folder) : path(folder.file("console"))
    {
        openTestConsole(&console, kNoFile, emptyFileAt(path), &stepSet(fastestSteps()));
    }
    ~TestConsole() { closeFile(console.output.file, nullptr); }
    std::string text() const { return readBytes(path); }
};

// Console texts go out with CR LF line ends.
inline std::string crlf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Errors of the platform the tests meet: a file not found, a folder not found, a folder
// where a file is wanted.
#if defined(_WIN32)
constexpr unsigned long kFileNotFound = 2, kPathNotFound = 3, kFolderNotFile = 5;
#else
constexpr unsigned long kFileNotFound = ENOENT, kPathNotFound = ENOENT, kFolderNotFile = EISDIR;
#endif

// What the system says of an error code where the console is a file, as the program shows
// it: the same words on every platform's tests, in its own language.
inline std::string systemWords(const TempFolder& folder, unsigned long code)
{
    std::string path = folder.file("words");
    Console console;
    openTestConsole(&console, kNoFile, emptyFileAt(path), &stepSet(fastestSteps()));
    EXPECT_TRUE(printWords(&console, code));
    closeFile(console.output.file, nullptr);
    std::string words = readBytes(path);
    std::filesystem::remove(path);
    return words;
}

// The line after a failure that says why: an input's, with its name, or another's.
inline std::string inputReason(const std::string& name, const std::string& words)
{
    return crlf(kExpectedInputReasonBefore + name + kExpectedInputReasonAfter) + words + "\r\n";
}
inline std::string reason(const std::string& words) { return crlf(kExpectedReason) + words + "\r\n"; }

struct JoinRun {
    bool ok;
    std::string output;
    std::string console;
    PlanOutcome planned;
    JoinAttempt attempt;
};

// The engine's options as a run of the program has them, but for the set of steps and,
// where not 0, narrower blocks and sample that put block edges and late
// decisions within reach of small inputs.
inline JoinOptions testOptions(StepsKind steps = fastestSteps(), std::size_t pieceShare = 0,
                               std::size_t sampleSize = 0)
{
    JoinOptions options = defaultJoinOptions();
    options.steps = &stepSet(steps);
    if (pieceShare > 0) options.pieceShare = pieceShare;
    if (sampleSize > 0) options.sampleSize = sampleSize;
    return options;
}

inline JoinRun joinPaths(const TempFolder& folder, const std::vector<std::string>& paths,
                         const std::string& delimiter, const std::string& outputPath,
                         JoinOptions options = testOptions(), TypedForm typed = kTypedBytes,
                         JoinMode mode = kJoinLines)
{
    TestConsole console(folder);
    JoinAttempt attempt = attemptJoin(&console.console, paths, delimiter, outputPath, options, typed, mode);
    JoinRun run{attempt.ok, "", "", attempt.planned, attempt};
    if (isFile(outputPath)) run.output = readBytes(outputPath);
    run.console = console.text();
    return run;
}

inline JoinRun joinContents(const std::vector<std::string>& contents, const std::string& delimiter,
                            JoinOptions options = testOptions(), TypedForm typed = kTypedBytes,
                            JoinMode mode = kJoinLines)
{
    TempFolder folder;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < contents.size(); ++i) {
        paths.push_back(folder.file("in" + std::to_string(i)));
        writeBytes(paths.back(), contents[i]);
    }
    return joinPaths(folder, paths, delimiter, folder.file("out.txt"), options, typed, mode);
}

// Joins another file and input (which holds "keep\n") into each name, all of which reach
// input: each is refused with its message before anything is emptied.
inline void expectRefusedAsAnInput(const TempFolder& folder, const std::string& input,
                                   const std::vector<std::string>& names)
{
    std::string other = folder.file("other");
    writeBytes(other, "o\n");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        JoinRun run = joinPaths(folder, {other, input}, ",", name);
        EXPECT_FALSE(run.ok);
        EXPECT_EQ(run.console, crlf(kExpectedOutputIsAnInputBefore + name +
                                   kExpectedOutputIsAnInputAfter));
        EXPECT_EQ(readBytes(input), "keep\n");
    }
}
