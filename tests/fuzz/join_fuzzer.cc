// Fuzzes the join engine: random inputs, delimiters and buffer sizes, the engine's output
// compared with a plain model of the rows.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "join/join_engine.h"

namespace {

// The rows as the text stream rules define them, written as plainly as possible.
std::vector<std::string> modelLines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (char c : bytes) {
        if (c == '\x1A') break;
        if (c == '\r') continue;
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
            open = false;
        } else {
            line += c;
            open = true;
        }
    }
    if (open) lines.push_back(line);
    return lines;
}

std::string modelJoin(const std::vector<std::string>& inputs, const std::string& delimiter)
{
    std::vector<std::vector<std::string>> lines;
    std::size_t longest = 0;
    for (const std::string& input : inputs) {
        lines.push_back(modelLines(input));
        if (lines.back().size() > longest) longest = lines.back().size();
    }
    std::string out;
    for (std::size_t row = 0; row <= longest; ++row) {
        for (std::size_t j = 0; j < lines.size(); ++j) {
            if (j > 0) out += delimiter;
            if (row < lines[j].size()) out += lines[j][row];
        }
        out += "\r\n";
    }
    return out;
}

// Input bytes drawn so that the bytes with a meaning turn up often.
std::string contentFrom(FuzzedDataProvider* data, std::size_t length)
{
    std::string bytes;
    for (std::size_t i = 0; i < length && data->remaining_bytes() > 0; ++i) {
        auto b = data->ConsumeIntegral<unsigned char>();
        char c = static_cast<char>(b);
        if (b < 40) c = '\n';
        else if (b < 60) c = '\r';
        else if (b < 62) c = '\x1A';
        else if (b < 66) c = '\0';
        bytes += c;
    }
    return bytes;
}

std::string folder()
{
    static std::string made = [] {
        std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        pattern += "/sidejoin-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return pattern;
    }();
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider data(bytes, size);
    int n = data.ConsumeIntegralInRange(2, 16);
    std::string delimiter = data.ConsumeBytesAsString(data.ConsumeIntegralInRange<std::size_t>(0, kMaxDelimiterBytes));
    // Narrow buffers put every block and flush edge within reach of small inputs.
    std::size_t pieceShare = data.ConsumeIntegralInRange<std::size_t>(kScanSlack + 1, kScanSlack + 300);
    std::size_t rowBytes = data.ConsumeIntegralInRange<std::size_t>(kShortStretch + 33, 1200);
    std::vector<std::string> inputs;
    std::vector<std::string> paths;
    for (int j = 0; j < n; ++j) {
        inputs.push_back(contentFrom(&data, data.ConsumeIntegralInRange<std::size_t>(0, 900)));
        paths.push_back(folder() + "/in" + std::to_string(j));
        std::ofstream(paths.back(), std::ios::binary) << inputs.back();
    }
    std::string outputPath = folder() + "/out.txt";
    unlink(outputPath.c_str());

    Console console{};
    startReader(&console.input, kNoFile, console.inputBlock, kConsoleBlockSize);
    console.output.file = open("/dev/null", O_WRONLY);
    std::vector<char*> arguments{const_cast<char*>("sidejoin")};
    for (std::string& path : paths) arguments.push_back(path.data());
    InputTable table;
    JoinSettings settings{};
    delimiter.copy(settings.delimiter, delimiter.size());
    settings.delimiterLength = delimiter.size();
    OutputFile output;
    JoinBuffers buffers{};
    bool ok = openInputs(&console, &table, n + 1, arguments.data(), arguments.data()) &&
              createOutput(&console, &output, outputPath.c_str(), outputPath.c_str(), &table, n) &&
              allocateBuffers(&console, &table, &buffers);
    if (!ok) std::abort();
    buffers.pieceShare = pieceShare;
    buffers.rowBytes = rowBytes;
    ok = joinRows(&console, &table, n, settings, &output, &buffers);
    ok = releaseAll(&console, &table, n, &output, &buffers) && ok;
    close(static_cast<int>(console.output.file));
    if (!ok) std::abort();

    std::ifstream in(outputPath, std::ios::binary);
    std::string joined{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (joined != modelJoin(inputs, delimiter)) {
        std::fprintf(stderr, "joined output differs from the model\n");
        std::abort();
    }
    return 0;
}
