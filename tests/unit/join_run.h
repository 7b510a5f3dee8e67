// Runs the join engine's phases the way the driver does, over real files.
#pragma once

#include <string>
#include <vector>

#include "expected_texts.h"
#include "join/join_engine.h"
#include "test_files.h"

// A console whose output lands in a file, so messages can be read back.
struct TestConsole {
    Console console{};
    std::string path;
    explicit TestConsole(const TempFolder& folder) : path(folder.file("console"))
    {
        startReader(&console.input, kNoFile, console.inputBlock, kConsoleBlockSize);
        console.output.file = openOutputFile(path.c_str());
        emptyFile(console.output.file);
        console.output.display = kDisplayBytes;
    }
    ~TestConsole() { closeFile(console.output.file); }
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

struct JoinRun {
    bool ok;
    std::string output;
    std::string console;
};

// What a test may change in the engine's buffers: the vector steps, and a narrower read-ahead
// (0: as allocated) that puts block edges within reach of small inputs.
struct JoinOptions {
    bool avx2 = processorHasAvx2();
    std::size_t pieceShare = 0;
};

// Runs the engine's phases over the given input contents (or paths) the way the driver does.
inline JoinRun joinPaths(const TempFolder& folder, const std::vector<std::string>& paths,
                  const std::string& delimiter, const std::string& outputPath,
                  JoinOptions options = {})
{
    TestConsole console(folder);
    std::vector<char*> arguments{const_cast<char*>("sidejoin")};
    for (const std::string& path : paths) arguments.push_back(const_cast<char*>(path.c_str()));
    int count = static_cast<int>(arguments.size());
    InputTable table;
    JoinRun run{false, "", ""};
    if (!openInputs(&console.console, &table, count, arguments.data(), arguments.data())) {
        run.console = console.text();
        return run;
    }
    JoinSettings settings{};
    delimiter.copy(settings.delimiter, delimiter.size());
    settings.delimiterLength = delimiter.size();
    outputPath.copy(settings.outputName, outputPath.size());
    OutputFile output;
    if (createOutput(&console.console, &output, settings.outputName, outputPath.c_str(), &table,
                     count - 1)) {
        JoinBuffers buffers{};
        run.ok = allocateBuffers(&console.console, &table, &buffers);
        buffers.avx2 = options.avx2;
        if (options.pieceShare > 0) buffers.pieceShare = options.pieceShare;
        run.ok = run.ok &&
                 joinRows(&console.console, &table, count - 1, settings, &output, &buffers);
        run.ok = releaseAll(&console.console, &table, count - 1, &output, &buffers) && run.ok;
    }
    if (isFile(outputPath)) run.output = readBytes(outputPath);
    run.console = console.text();
    return run;
}

inline JoinRun joinContents(const std::vector<std::string>& contents, const std::string& delimiter,
                            JoinOptions options = {})
{
    TempFolder folder;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < contents.size(); ++i) {
        paths.push_back(folder.file("in" + std::to_string(i)));
        writeBytes(paths.back(), contents[i]);
    }
    return joinPaths(folder, paths, delimiter, folder.file("out.txt"), options);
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
