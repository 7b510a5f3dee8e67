// Fuzzes the join engine: random inputs, delimiters and buffer sizes, the engine's output
// compared with a plain model of the rows.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "join/join.h"
#include "../unit/join_harness.h"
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

// Lines of one width, as files of fixed-width records hold them, and now and then one many
// times longer: tens of KB from a few bytes of the data, so that the ways of taking rows
// run long and hand over to each other anywhere in the row buffer.
std::string evenLines(FuzzedDataProvider* data)
{
    auto width = data->ConsumeIntegralInRange<std::size_t>(0, 140);
    int count = data->ConsumeIntegralInRange(1, 600);
    auto longWidth = data->ConsumeIntegralInRange<std::size_t>(129, 4000);
    unsigned rarity = data->ConsumeIntegralInRange(0u, 64u);  // 0: none long
    const char* end = data->ConsumeBool() ? "\r\n" : "\n";
    std::minstd_rand random(data->ConsumeIntegral<std::uint32_t>());
    std::string text;
    for (int i = 0; i < count; ++i) {
        bool isLong = rarity != 0 && random() % (8 * rarity) == 0;
        text.append(isLong ? longWidth : width, static_cast<char>('a' + i % 26));
        text += end;
    }
    return text;
}

// A CSV join's input: the bytes that mean something in a record turn up often (quotes, the
// delimiter, LFs, CRs, now and then a 0x1A), the rest letters.
std::string csvFrom(FuzzedDataProvider* data, std::size_t length, char delimiter)
{
    std::string bytes;
    for (std::size_t i = 0; i < length && data->remaining_bytes() > 0; ++i) {
        auto b = data->ConsumeIntegral<unsigned char>();
        bytes += b < 30 ? '\n' : b < 45 ? '"' : b < 70 ? delimiter : b < 76 ? '\r' : b < 77 ? '\x1A'
                                                                       : static_cast<char>('a' + b % 26);
    }
    return bytes;
}

// Records of one width, their fields of one size, quoted now and then with a line break or
// a doubled quote in them, and now and then one much longer: tens of KB from a few bytes.
std::string evenRecords(FuzzedDataProvider* data, char delimiter)
{
    auto fields = data->ConsumeIntegralInRange<std::size_t>(1, 12);
    auto size = data->ConsumeIntegralInRange<std::size_t>(0, 40);
    int count = data->ConsumeIntegralInRange(1, 500);
    unsigned rarity = data->ConsumeIntegralInRange(0u, 16u);
    const char* end = data->ConsumeBool() ? "\r\n" : "\n";
    std::minstd_rand random(data->ConsumeIntegral<std::uint32_t>());
    std::string text;
    for (int r = 0; r < count; ++r) {
        for (std::size_t f = 0; f < fields; ++f) {
            if (f > 0) text += delimiter;
            bool quoted = random() % 4 == 0;
            std::size_t cell = rarity != 0 && random() % (16 * rarity) == 0 ? 40 * size + 200 : size;
            if (quoted) text += '"';
            for (std::size_t i = 0; i < cell; ++i) {
                unsigned pick = static_cast<unsigned>(random() % 64);
                if (quoted && pick == 0) text += "\"\"";
                else if (quoted && pick == 1) text += '\n';
                else if (quoted && pick == 2) text += delimiter;
                else text += static_cast<char>('a' + pick % 26);
            }
            if (quoted) text += '"';
        }
        text += end;
    }
    return text;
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

// The fuzzer's scratch folder, one of each process's own: libFuzzer's -jobs, -workers and
// -fork run many at once. Inside the folder its runner made (tests/fuzz/run, which removes
// it however the run ends), else one made here, removed at a normal exit.
std::string folder()
{
    static std::string made = [] {
        std::string pattern;
        if (const char* given = std::getenv("SIDEJOIN_FUZZ_SCRATCH"))
            pattern = given;
        else
            pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        pattern += "/sidejoin-fuzz-" + std::to_string(getpid()) + "-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        static std::string removed = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removed, ignored);
        });
        return pattern;
    }();
    return made;
}

}  // namespace

namespace {

// An input without a BOM as the program decides it, from its bytes: by its first byte above
// 0x7F before any 0x1A; where that stands within the first sample, at opening. The pool's
// characters make the guess right: its Shift-JIS never starts valid UTF-8.
struct LateInput {
    TextForm form;        // kFormShiftJis or kFormUtf8; kFormUtf8Bom for ASCII throughout
    bool decidedAtOpening;
};

LateInput decision(const std::string& bytes, TextForm form, std::size_t sample)
{
    std::size_t stop = bytes.find('\x1A');
    if (stop == std::string::npos) stop = bytes.size();
    std::size_t high = 0;
    while (high < stop && (bytes[high] & 0x80) == 0) ++high;
    if (high == stop) return {kFormUtf8Bom, false};
    return {form, high < sample};
}

// Typed text of the pool, without line ends: how it was typed, its bytes, and its text.
struct Typed {
    TypedForm form;
    std::string bytes;
    std::u32string text;
};

Typed typedFrom(FuzzedDataProvider* data)
{
    std::u32string text = textFrom(data, data->ConsumeIntegralInRange<std::size_t>(0, 5));
    for (char32_t& c : text)
        if (c == U'\n' || c == U'\r' || c == U'\x1A') c = U',';
    auto form = static_cast<TypedForm>(data->ConsumeIntegralInRange(0, 3));
    bool shiftJisBytes = form == kTypedShiftJis || (form == kTypedBytes && data->ConsumeBool());
    std::string bytes = shiftJisBytes ? shiftJis(&text) : utf8(text);
    return {form, bytes, text};
}

// The characters the pool's Shift-JIS has.
bool inShiftJis(const std::u32string& text)
{
    for (char32_t c : text)
        if (c >= 0x80 && c != U'\u4E0A' && c != U'\u901A' && c != U'\u3001' && c != U'\uFF71')
            return false;
    return true;
}

// A join drawn from the data, and what the rules say it makes: the model.
struct FuzzedJoin {
    JoinOptions options;
    std::string delimiter;   // as typed
    TypedForm delimiterForm;
    std::vector<std::string> inputs;
    bool held;               // the join's encoding has a place for the typed delimiter
    std::string expected;    // the output's bytes, where held
    JoinMode mode = kJoinLines;
    bool whole = true;       // a CSV join's every quoted field closes: the join is made
    bool cellsOnly = false;  // an input is rewritten: its fields may be quoted where the model's are not
};

FuzzedJoin drawJoin(FuzzedDataProvider* data)
{
    // Bytes that Shift-JIS decides at once, bytes that stay ASCII, Unicode text in the
    // encodings that take the Unicode path, or text that is ASCII for a while first.
    int mode = data->ConsumeIntegralInRange(0, 4);
    int n = data->ConsumeIntegralInRange(2, 16);
    std::string delimiter = data->ConsumeBytesAsString(data->ConsumeIntegralInRange<std::size_t>(0, kMaxDelimiterBytes));
    // Narrow buffers and windows put every block, flush and decision edge within reach of
    // small inputs.
    JoinOptions options = defaultJoinOptions();
    options.pieceShare = data->ConsumeBool() ? kPieceBufferSize
                                             : data->ConsumeIntegralInRange<std::size_t>(kScanSlack + kSmallestBlock,
                                                                                          kScanSlack + 300);
    // Wide enough, now and then, for rows of the lanes' widest windows at 16 inputs.
    options.rowBytes = data->ConsumeIntegralInRange<std::size_t>(kLeastRowBytes, 6000);
    options.sampleSize = data->ConsumeIntegralInRange<std::size_t>(8, 200);
    options.steps = &stepSet(static_cast<StepsKind>(
        data->ConsumeIntegralInRange<int>(kScalarSteps, fastestSteps())));
    TypedForm delimiterForm = kTypedBytes;
    std::vector<std::string> inputs;
    // Mode 4: a CSV join of ASCII text, or of Shift-JIS where each input starts with あ;
    // now and then an input of a separator of its own, which its first record holds.
    if (mode == 4) {
        const char kDelimiters[] = {',', ';', '\t'};
        char csvDelimiter = kDelimiters[data->ConsumeIntegralInRange(0, 2)];
        bool shiftJisText = data->ConsumeBool();
        bool whole = true, rewritten = false;
        std::vector<char> separators;
        for (int j = 0; j < n; ++j) {
            std::size_t length = data->ConsumeIntegralInRange<std::size_t>(0, 900);
            char own = data->ConsumeIntegral<unsigned char>() < 40 ? kDelimiters[data->ConsumeIntegralInRange(0, 2)]
                                                                  : csvDelimiter;
            std::string text = data->ConsumeBool() ? evenRecords(data, own) : csvFrom(data, length, own);
            if (own != csvDelimiter) text = std::string("h") + own + "k\n" + text;
            rewritten = rewritten || own != csvDelimiter;
            separators.push_back(own);
            inputs.push_back(shiftJisText ? "\x82\xA0" + text : text);
            std::vector<ModelRecord> records;
            long long line;
            whole = whole && modelRecords(inputs.back(), own, &records, &line);
        }
        FuzzedJoin join{options, std::string(1, csvDelimiter), kTypedBytes, inputs, true,
                        whole ? modelCsvJoin(inputs, csvDelimiter, separators) : "", kJoinCsv, whole};
        join.cellsOnly = rewritten;
        return join;
    }
    std::vector<std::string> decoded;  // the Unicode inputs in UTF-8, for the model
    TextForm outputForm = kFormUtf8Bom;
    bool outputDecided = false;
    if (mode != 0)
        for (char& c : delimiter) c = static_cast<char>(c & 0x7F);
    // Mode 3: each input's text, the form it is in, and how it is decided.
    std::vector<std::u32string> texts;
    std::vector<LateInput> late;
    for (int j = 0; j < n; ++j) {
        std::size_t length = data->ConsumeIntegralInRange<std::size_t>(0, 900);
        if (mode == 3) {
            std::string head = contentFrom(data, data->ConsumeIntegralInRange<std::size_t>(0, 300));
            std::u32string text;
            for (char& c : head) text += static_cast<char32_t>(c & 0x7F);
            text += textFrom(data, length / 3);
            texts.push_back(text);
            auto form = data->ConsumeBool() ? kFormShiftJis : kFormUtf8;
            inputs.push_back(form == kFormShiftJis ? shiftJis(&texts.back()) : utf8(text));
            late.push_back(decision(inputs.back(), form, options.sampleSize));
        } else if (mode == 2) {
            std::u32string text = textFrom(data, length / 3);
            // The first input always has a BOM, so the path is the Unicode one.
            auto form = static_cast<TextForm>(data->ConsumeIntegralInRange(0, j == 0 ? 2 : 4));
            if (!outputDecided && (form == kFormUtf16Le || form == kFormUtf16Be)) {
                outputForm = form;
                outputDecided = true;
            }
            bool utf16Form = form == kFormUtf16Le || form == kFormUtf16Be;
            if (utf16Form) addLoneSurrogates(data, &text);
            inputs.push_back(form == kFormShiftJis ? shiftJis(&text) : inForm(text, form));
            // An odd last byte is one more U+FFFD; after a lead surrogate at the end, the
            // two are one.
            if (utf16Form && data->ConsumeIntegral<unsigned char>() < 16) {
                inputs.back() += 'q';
                bool leadAtEnd = !text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF;
                if (!leadAtEnd) text += U'\uFFFD';
            }
            decoded.push_back(utf8(replaced(text)));
        } else {
            std::string content = data->ConsumeBool() ? evenLines(data) : contentFrom(data, length);
            if (mode == 1)
                for (char& c : content) c = static_cast<char>(c & 0x7F);
            inputs.push_back(mode == 0 ? "\x82\xA0" + content : content);  // あ: never UTF-8
        }
    }
    for (char& c : delimiter)
        if (mode == 2 && (c == '\n' || c == '\r')) c = ' ';

    // Mode 3's plan as the rules make it: inputs decided ahead where another decided at opening
    // or the delimiter is not ASCII; else each decides in the join, and then they agree, so
    // that the model needs no order of decisions.
    bool unicodePath = mode == 2, held = true;
    std::string rowDelimiter = delimiter;  // the rows': bytes, or UTF-8 on the Unicode path
    if (mode == 3) {
        Typed typed = typedFrom(data);
        delimiter = typed.bytes;
        delimiterForm = typed.form;
        bool decidedAtOpening = false, shiftJisInput = false, utf8Input = false;
        for (const LateInput& input : late) {
            decidedAtOpening = decidedAtOpening || input.decidedAtOpening;
            shiftJisInput = shiftJisInput || input.form == kFormShiftJis;
            utf8Input = utf8Input || input.form == kFormUtf8;
        }
        bool ahead = decidedAtOpening;
        for (char c : delimiter) ahead = ahead || (c & 0x80) != 0;
        if (!ahead && shiftJisInput && utf8Input) {
            for (std::size_t j = 0; j < inputs.size(); ++j)  // all in UTF-8 instead
                if (late[j].form == kFormShiftJis) inputs[j] = utf8(texts[j]), late[j].form = kFormUtf8;
            shiftJisInput = false;
        }
        unicodePath = shiftJisInput && utf8Input;
        TextForm rowForm = shiftJisInput ? kFormShiftJis : utf8Input ? kFormUtf8 : kFormUtf8Bom;
        bool highDelimiter = !typed.text.empty() &&
                             std::any_of(typed.text.begin(), typed.text.end(),
                                         [](char32_t c) { return c >= 0x80; });
        if (unicodePath) {
            for (const std::u32string& text : texts) decoded.push_back(utf8(text));
            // A pipe's bytes are UTF-8 where valid, else Shift-JIS: the text either way.
            rowDelimiter = utf8(typed.text);
        } else if (typed.form != kTypedBytes && highDelimiter) {
            if (rowForm == kFormUtf8Bom)  // no input decides: what it was typed in
                rowForm = typed.form == kTypedShiftJis || (typed.form == kTypedCharacters &&
                                                          inShiftJis(typed.text))
                             ? kFormShiftJis
                             : kFormUtf8;
            std::u32string text = typed.text;
            held = rowForm == kFormUtf8 || inShiftJis(text);
            rowDelimiter = rowForm == kFormUtf8 ? utf8(text) : shiftJis(&text);
        } else {
            rowDelimiter = typed.bytes;
        }
    }
    std::string expected;
    if (unicodePath) {
        // The rows in UTF-8, then in the output's encoding.
        std::string rows = modelJoin(decoded, rowDelimiter);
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
        expected = modelJoin(inputs, rowDelimiter);
    }
    return FuzzedJoin{options, delimiter, delimiterForm, inputs, held, expected};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider data(bytes, size);
    FuzzedJoin join = drawJoin(&data);
    JoinOptions options = join.options;
    std::vector<std::string> paths;
    for (std::size_t j = 0; j < join.inputs.size(); ++j) {
        paths.push_back(folder() + "/in" + std::to_string(j));
        std::ofstream(paths.back(), std::ios::binary) << join.inputs[j];
    }
    std::string outputPath = folder() + "/out.txt";
    unlink(outputPath.c_str());

    Console console;
    openTestConsole(&console, kNoFile, open("/dev/null", O_WRONLY), options.steps);
    // Every way of taking rows (where the data has run out), or some, or one at a time.
    options.rowWays = static_cast<RowWays>(kRowsEveryWay - data.ConsumeIntegralInRange(0, 3));
    JoinAttempt attempt = attemptJoin(&console, paths, join.delimiter, outputPath, options, join.delimiterForm,
                                      join.mode);
    close(static_cast<int>(console.output.file));
    if (attempt.planned != (join.held ? kPlanMade : kDelimiterNotHeld)) {
        std::fprintf(stderr, "the plan is not the model's\n");
        std::abort();
    }
    if (!join.held) return 0;
    if (!join.whole) {  // a quote that never closes: no output takes the name
        if (attempt.ok || access(outputPath.c_str(), F_OK) == 0) std::abort();
        return 0;
    }
    if (!attempt.ok || attempt.rowsJoinedWith != options.steps->kind || !attempt.readWithIt) std::abort();

    std::ifstream in(outputPath, std::ios::binary);
    std::string joined{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    bool same = join.cellsOnly ? modelCells(joined, join.delimiter[0]) == modelCells(join.expected, join.delimiter[0])
                               : joined == join.expected;
    if (!same) {
        std::fprintf(stderr, "joined output differs from the model\n");
        std::abort();
    }
    return 0;
}
