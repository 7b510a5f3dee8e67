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
#include "../unit/model_join.h"

namespace {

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

// Unicode text: the characters that mean something, and some of each size in UTF-8
// and UTF-16, among them 上 and 通, whose UTF-16 holds the bytes 0x0A and 0x1A.
std::u32string textFrom(FuzzedDataProvider* data, std::size_t length)
{
    static const char32_t kPool[] = {U'\n', U'\n', U'\r', U'a', U'z', U'\u00E9', U'\u4E0A',
                                     U'\u901A', U'\u3001', U'\U0001F600', U'\U00020BB7', U'\x1A'};
    std::u32string text;
    for (std::size_t i = 0; i < length && data->remaining_bytes() > 0; ++i) {
        std::size_t pick = data->ConsumeIntegralInRange<std::size_t>(0, std::size(kPool) - 1);
        // 0x1A ends an input: rarely.
        if (kPool[pick] == U'\x1A' && data->ConsumeIntegral<unsigned char>() > 8) pick = 3;
        text += kPool[pick];
    }
    return text;
}

std::string utf8(const std::u32string& text)
{
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string utf16(const std::u32string& text, bool bigEndian)
{
    std::string out;
    auto unit = [&](char32_t u) {
        char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    };
    for (char32_t c : text) {
        if (c < 0x10000) {
            unit(c);
        } else {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

// Surrogates without their other half, put into UTF-16 text: a high half only before a
// character of one unit (or at the end), a low half only where no high half stands before
// it, so that each stays alone and decodes as U+FFFD.
void addLoneSurrogates(FuzzedDataProvider* data, std::u32string* text)
{
    std::u32string out;
    for (std::size_t i = 0; i <= text->size(); ++i) {
        bool nextIsOneUnit = i == text->size() || (*text)[i] < 0x10000;
        unsigned char pick = data->remaining_bytes() > 0 ? data->ConsumeIntegral<unsigned char>() : 0;
        if (pick == 1 && nextIsOneUnit) out += static_cast<char32_t>(0xD800 + i % 1024);
        if (pick == 2) out += static_cast<char32_t>(0xDC00 + i % 1024);
        if (i < text->size()) out += (*text)[i];
    }
    *text = out;
}

// The text as the program reads it: each lone half as U+FFFD.
std::u32string replaced(std::u32string text)
{
    for (char32_t& c : text)
        if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
    return text;
}

enum TextForm { kFormUtf8Bom, kFormUtf16Le, kFormUtf16Be, kFormUtf8, kFormShiftJis };

// Shift-JIS of the pool's characters that it has, from its published table; the others
// become the half-width katakana ｱ first, in the text the model sees too.
std::string shiftJis(std::u32string* text)
{
    std::string out;
    for (char32_t& c : *text) {
        switch (c) {
        case U'\u4E0A': out += "\x8F\xE3"; break;  // 上: a trail byte that may lead
        case U'\u901A': out += "\x92\xCA"; break;  // 通
        case U'\u3001': out += "\x81\x41"; break;  // 、
        default:
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else {
                c = U'\uFF71';
                out += '\xB1';
            }
        }
    }
    return out;
}

std::string inForm(const std::u32string& text, TextForm form)
{
    switch (form) {
    case kFormUtf8Bom: return "\xEF\xBB\xBF" + utf8(text);
    case kFormUtf16Le: return "\xFF\xFE" + utf16(text, false);
    case kFormUtf16Be: return "\xFE\xFF" + utf16(text, true);
    default: return utf8(text);
    }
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
    // Bytes that Shift-JIS decides at once, bytes that stay ASCII, or Unicode text in
    // the encodings that take the Unicode path.
    int mode = data.ConsumeIntegralInRange(0, 2);
    int n = data.ConsumeIntegralInRange(2, 16);
    std::string delimiter = data.ConsumeBytesAsString(data.ConsumeIntegralInRange<std::size_t>(0, kMaxDelimiterBytes));
    // Narrow buffers put every block and flush edge within reach of small inputs.
    std::size_t pieceShare = data.ConsumeIntegralInRange<std::size_t>(kScanSlack + kSmallestBlock,
                                                                      kScanSlack + 300);
    std::size_t rowBytes = data.ConsumeIntegralInRange<std::size_t>(kShortStretch + 65, 1200);
    std::vector<std::string> inputs;
    std::vector<std::string> paths;
    std::vector<std::string> decoded;  // the Unicode inputs in UTF-8, for the model
    TextForm outputForm = kFormUtf8Bom;
    bool outputDecided = false;
    if (mode != 0)
        for (char& c : delimiter) c = static_cast<char>(c & 0x7F);
    for (int j = 0; j < n; ++j) {
        std::size_t length = data.ConsumeIntegralInRange<std::size_t>(0, 900);
        if (mode == 2) {
            std::u32string text = textFrom(&data, length / 3);
            // The first input always has a BOM, so the path is the Unicode one.
            auto form = static_cast<TextForm>(data.ConsumeIntegralInRange(0, j == 0 ? 2 : 4));
            if (!outputDecided && (form == kFormUtf16Le || form == kFormUtf16Be)) {
                outputForm = form;
                outputDecided = true;
            }
            bool utf16Form = form == kFormUtf16Le || form == kFormUtf16Be;
            if (utf16Form) addLoneSurrogates(&data, &text);
            inputs.push_back(form == kFormShiftJis ? shiftJis(&text) : inForm(text, form));
            // An odd last byte is one more U+FFFD.
            if (utf16Form && data.ConsumeIntegral<unsigned char>() < 16) {
                inputs.back() += 'q';
                text += U'\uFFFD';
            }
            decoded.push_back(utf8(replaced(text)));
        } else {
            std::string content = contentFrom(&data, length);
            if (mode == 1)
                for (char& c : content) c = static_cast<char>(c & 0x7F);
            inputs.push_back(mode == 0 ? "\x82\xA0" + content : content);  // あ: never UTF-8
        }
        paths.push_back(folder() + "/in" + std::to_string(j));
        std::ofstream(paths.back(), std::ios::binary) << inputs.back();
    }
    for (char& c : delimiter)
        if (mode == 2 && (c == '\n' || c == '\r')) c = ' ';
    std::string outputPath = folder() + "/out.txt";
    unlink(outputPath.c_str());

    Console console{};
    startReader(&console.input, kNoFile, console.inputBlock, kConsoleBlockSize);
    console.output.file = open("/dev/null", O_WRONLY);
    std::vector<char*> arguments{const_cast<char*>("sidejoin")};
    for (std::string& path : paths) arguments.push_back(path.data());
    InputTable table;
    JoinSettings settings{};
    OutputFile output;
    JoinBuffers buffers{};
    bool ok = openInputs(&console, &table, n + 1, arguments.data(), arguments.data());
    // The delimiter as the dialogue takes it, typed into a pipe, in the join's encoding.
    TextTarget target{table.plan.unicodePath, table.plan.output, &table.tables};
    ok = ok && convertTyped(target, 0, delimiter.data(), delimiter.size(), settings.delimiter,
                            &settings.delimiterLength);
    ok = ok && createOutput(&console, &output, outputPath.c_str(), outputPath.c_str(), &table, n) &&
         allocateBuffers(&console, &table, &buffers);
    if (!ok) std::abort();
    buffers.pieceShare = pieceShare;
    buffers.rowBytes = rowBytes;
    buffers.avx2 = buffers.avx2 && data.ConsumeBool();
    ok = joinRows(&console, &table, n, settings, &output, &buffers);
    ok = releaseAll(&console, &table, n, &output, &buffers) && ok;
    close(static_cast<int>(console.output.file));
    if (!ok) std::abort();

    std::ifstream in(outputPath, std::ios::binary);
    std::string joined{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string expected;
    if (mode == 2) {
        // The rows in UTF-8, then in the output's encoding.
        std::string rows = modelJoin(decoded, delimiter);
        std::u32string characters;
        for (std::size_t i = 0; i < rows.size();) {
            auto lead = static_cast<unsigned char>(rows[i]);
            int more = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
            char32_t c = more == 0 ? lead : lead & (0x3F >> more);
            for (std::size_t k = 1; k <= static_cast<std::size_t>(more); ++k)
                c = c << 6 | (rows[i + k] & 0x3F);
            characters += c;
            i += static_cast<std::size_t>(more + 1);
        }
        expected = inForm(characters, outputForm);
    } else {
        expected = modelJoin(inputs, delimiter);
    }
    if (joined != expected) {
        std::fprintf(stderr, "joined output differs from the model\n");
        std::abort();
    }
    return 0;
}
