// The converters at every cut of their input, and a typed delimiter in the join's encoding.
#include "common/encoding.h"

#include <memory>
#include <string>

#include "test_files.h"

namespace {

using namespace std::string_literals;

// The code tables as the plan makes them before a join.
std::unique_ptr<CodeTables> preparedTables()
{
    auto tables = std::make_unique<CodeTables>();
    tables->ready = false;
    EXPECT_TRUE(prepareCodeTables(tables.get()));
    return tables;
}

// A decoder of the Unicode path, or of a byte path whose rows' encoding is late.
Decoder decoderFor(Encoding from, Encoding to, const CodeTables* tables, std::size_t skip = 0,
                   Encoding* lateFamily = nullptr, StepsKind steps = fastestSteps())
{
    return Decoder{from, to, false, lateFamily == nullptr, lateFamily, tables, skip, kSniffSize,
                   steps, false};
}

// Decodes in pieces of the given size, as reads of that size would hand them over.
std::string decodeInPieces(Decoder decoder, const std::string& bytes, std::size_t piece)
{
    std::string out, pending;
    for (std::size_t at = 0; at <= bytes.size(); at += piece) {
        pending += bytes.substr(at, piece);
        bool final = at + piece > bytes.size();
        std::string made(kMostGrowth * pending.size() + kMostFlush, '\0');
        std::size_t consumed;
        made.resize(decodeText(&decoder, reinterpret_cast<const unsigned char*>(pending.data()),
                               pending.size(), made.data(), &consumed, final));
        out += made;
        pending.erase(0, consumed);
    }
    return out;
}

struct DecodeCase {
    const char* what;
    Encoding from;
    std::string bytes;
    // What Python's codecs make of it, errors="replace": UTF-16LE units for a UTF-16 input,
    // which always makes a UTF-16 output, UTF-8 otherwise.
    std::string text;
};

TEST(DecodeText, GivesTheSameTextWhereverTheInputIsCut)
{
    auto tables = preparedTables();
    const std::string fffd = "\xEF\xBF\xBD", fffdUnit = "\xFD\xFF";
    const DecodeCase cases[] = {
        {"UTF-16LE with a pair", kUtf16Le, "\x0A\x4E\x1A\x90\x42\xD8\xB7\xDF"s,
         "\x0A\x4E\x1A\x90\x42\xD8\xB7\xDF"s},
        {"UTF-16BE, odd end", kUtf16Be, "\x4E\x0A\x41"s, "\x0A\x4E" + fffdUnit},
        {"UTF-16LE lone surrogates", kUtf16Le, "\x00\xD8\x41\x00\x00\xDC"s,
         fffdUnit + "A\0"s + fffdUnit},
        {"UTF-8 maximal parts", kUtf8, "a\xE3\x80" "b\xC0\xAF\xF0\x9F\x98"s,
         "a" + fffd + "b" + fffd + fffd + fffd},
        {"Shift-JIS with a bad pair", kShiftJis, "\x8F\xE3\x81\x20\xA0\xB1\x81"s,
         "\xE4\xB8\x8A" + fffd + " \xEF\xA3\xB0\xEF\xBD\xB1" + fffd},
    };
    for (StepsKind steps : stepSets()) {
        for (const DecodeCase& c : cases) {
            for (std::size_t piece = 1; piece <= c.bytes.size(); ++piece) {
                SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece) +
                             stepsName(steps));
                Encoding to = c.from == kUtf16Le || c.from == kUtf16Be ? kUtf16Le : kUtf8;
                Decoder decoder = decoderFor(c.from, to, tables.get(), 0, nullptr, steps);
                EXPECT_EQ(decodeInPieces(decoder, c.bytes, piece), c.text);
            }
        }
    }
}

TEST(DecodeText, DecodesLongShiftJisAsItDoesShortPieces)
{
    // Long stretches take the fast way, 64 bytes a step; pieces too short for it take the
    // careful one. Runs of candidates for lead bytes of both parities, pairs that do not
    // map, ASCII blocks, a lead byte at the edge of a step: both must agree everywhere.
    auto tables = preparedTables();
    std::string bytes;
    unsigned seed = 12345;
    auto next = [&] { return seed = seed * 1103515245 + 12345, seed >> 16; };
    while (bytes.size() < 20000) {
        switch (next() % 4) {
        case 0: bytes += static_cast<char>(next()); break;
        case 1: bytes += " A"s.substr(next() % 3 * 2, 2); break;
        case 2: bytes += std::string(next() % 70, 'a' + static_cast<char>(next() % 26)); break;
        default: bytes += static_cast<char>(0xE0 + next() % 0x1D); break;  // leads in a run
        }
    }
    std::string whole = decodeInPieces(decoderFor(kShiftJis, kUtf16Le, tables.get()), bytes, 7);
    for (StepsKind steps : stepSets()) {
        Decoder decoder = decoderFor(kShiftJis, kUtf16Le, tables.get(), 0, nullptr, steps);
        EXPECT_EQ(decodeInPieces(decoder, bytes, bytes.size()), whole);
        for (std::size_t cut = 60; cut <= 70; ++cut) {
            SCOPED_TRACE(cut);
            SCOPED_TRACE(stepsName(steps));
            EXPECT_EQ(decodeInPieces(decoder, bytes, cut), whole);
        }
    }
}

TEST(DecodeText, DropsTheBomAndDecidesLateInputs)
{
    auto tables = preparedTables();
    Decoder withBom = decoderFor(kUtf16Le, kUtf16Le, tables.get(), 2);
    EXPECT_EQ(decodeInPieces(withBom, "\xFF\xFE\x41\x00"s, 1), "A\0"s);

    // A byte path that nothing decided before the join: the first input to decide late sets
    // the rows' encoding; one that disagrees is converted into it.
    Encoding output = kAsciiSoFar;
    Decoder first = decoderFor(kAsciiSoFar, kAsciiSoFar, tables.get(), 0, &output);
    EXPECT_EQ(decodeInPieces(first, "ab\x82\xA0"s, 4), "ab\x82\xA0");
    EXPECT_EQ(output, kShiftJis);
    Decoder second = decoderFor(kAsciiSoFar, kAsciiSoFar, tables.get(), 0, &output);
    EXPECT_EQ(decodeInPieces(second, "c\xE3\x81\x82\xF0\x9F\x98\x80"s, 9), "c\x82\xA0?");
}

TEST(DecodeText, ChecksUtf16WhereItStandsUpToTheEdge)
{
    // Read as the join's own units, UTF-16LE may be decoded where it stands: an odd byte at
    // the edge waits, whatever the length.
    for (std::size_t length : {15u, 16u, 17u, 63u, 64u, 65u, 79u, 80u, 81u, 143u, 144u, 145u}) {
        SCOPED_TRACE(length);
        std::string block;
        for (std::size_t i = 0; i < length; ++i) block += i % 2 ? '\0' : 'a';
        std::string original = block;
        block.resize(length + kMostFlush);
        Decoder decoder = decoderFor(kUtf16Le, kUtf16Le, nullptr);
        std::size_t consumed;
        auto* in = reinterpret_cast<const unsigned char*>(block.data());
        std::size_t made = decodeText(&decoder, in, length, block.data(), &consumed, false);
        EXPECT_EQ(consumed, length & ~std::size_t{1});
        EXPECT_EQ(made, consumed);
        EXPECT_EQ(block.substr(0, made), original.substr(0, made));
    }
}

TEST(TypedText, IsTakenIntoTheJoinsEncoding)
{
    auto tables = preparedTables();
    const std::string comma = "\x81\x41", commaUtf8 = "\xE3\x80\x81";  // 、
    const struct {
        const char* what;
        TypedForm form;
        std::string typed;
        Encoding rowText;
        bool unicodePath;
        bool held;
        std::string delimiter;
    } cases[] = {
        {"byte path, same encoding", kTypedShiftJis, comma, kShiftJis, false, true, comma},
        {"characters into Shift-JIS", kTypedCharacters, commaUtf8, kShiftJis, false, true, comma},
        {"characters into UTF-8", kTypedCharacters, commaUtf8, kUtf8, false, true, commaUtf8},
        {"Shift-JIS terminal into UTF-8", kTypedShiftJis, comma, kUtf8, false, true, commaUtf8},
        {"no Shift-JIS for it", kTypedCharacters, "\xF0\x9F\x98\x80", kShiftJis, false, false, ""},
        {"é has no Shift-JIS", kTypedUtf8, "\xC3\xA9", kShiftJis, false, false, ""},
        {"half-width kana", kTypedCharacters, "\xEF\xBD\xB1", kShiftJis, false, true, "\xB1"},
        {"not a character of its encoding", kTypedUtf8, "\xE3\x80", kShiftJis, false, false, ""},
        {"a pipe: as typed", kTypedBytes, comma, kUtf8, false, true, comma},
        {"open encoding: as typed", kTypedShiftJis, comma, kAsciiSoFar, false, true, comma},
        // A UTF-16 output joins UTF-16LE units, a UTF-8 one UTF-8.
        {"Unicode path, pipe, UTF-8", kTypedBytes, commaUtf8, kUtf16Le, true, true, "\x01\x30"},
        {"Unicode path, pipe, else Shift-JIS", kTypedBytes, comma, kUtf16Le, true, true, "\x01\x30"},
        {"Unicode path, characters", kTypedCharacters, "\xC3\xA9", kUtf8, true, true, "\xC3\xA9"},
        {"Unicode path, Shift-JIS terminal", kTypedShiftJis, comma, kUtf8, true, true, commaUtf8},
        // Decoded as an input is: a lead byte without its pair alone becomes U+FFFD.
        {"Unicode path, pipe, a lone lead byte", kTypedBytes, "\x82 a", kUtf8, true, true,
         "\xEF\xBF\xBD a"},
        {"Shift-JIS terminal, ASCII into units", kTypedShiftJis, "ab", kUtf16Le, true, true,
         "a\0b\0"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        char out[kMostGrowth * 16];
        std::size_t length = 0;
        TypedText typed{c.typed.data(), c.typed.size(), c.form};
        EXPECT_EQ(typedIntoJoin(typed, c.rowText, c.unicodePath, tables.get(), out, &length),
                  c.held);
        if (c.held) {
            EXPECT_EQ(std::string(out, length), c.delimiter);
        }
    }
}

TEST(TypedText, CountsAsShiftJisDoesOnEveryConsole)
{
    auto tables = preparedTables();
    const struct {
        std::string typed;
        TypedForm form;
        std::size_t length;
        Encoding family;  // where no input decides the rows' encoding
    } cases[] = {
        {"\xE3\x80\x81\xE3\x80\x81", kTypedCharacters, 4, kShiftJis},  // 、、
        {"\xE3\x80\x81\xE3\x80\x81", kTypedUtf8, 4, kUtf8},
        {"a\xEF\xBD\xB1", kTypedCharacters, 2, kShiftJis},               // aｱ
        {"\xC3\xA9", kTypedCharacters, 2, kUtf8},                          // é: none in Shift-JIS
        {"\xF0\x9F\x98\x80", kTypedUtf8, 2, kUtf8},
        {"\x81\x41", kTypedShiftJis, 2, kShiftJis},
        {"\xE3\x80\x81", kTypedBytes, 3, kAsciiSoFar},                   // bytes as given
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        TypedText typed{c.typed.data(), c.typed.size(), c.form};
        EXPECT_EQ(shiftJisLength(typed), c.length);
        EXPECT_EQ(typedFamily(typed, tables.get()), c.family);
    }
}

TEST(GuessEncoding, DecidesByTheFirstBytes)
{
    EXPECT_EQ(guessEncoding(kScalarSteps, "plain", 5), kAsciiSoFar);
    EXPECT_EQ(guessEncoding(kScalarSteps, "a\x1A\xFF", 3), kAsciiSoFar) << "nothing after 0x1A is text";
    EXPECT_EQ(guessEncoding(kScalarSteps, "\xE3\x81\x82\xE3\x81", 5), kUtf8) << "cut at the edge";
    EXPECT_EQ(guessEncoding(kScalarSteps, "\x82\xA0", 2), kShiftJis);
    Encoding marked = kAsciiSoFar;
    EXPECT_EQ(byteOrderMark("\xFE\xFF\x00", 3, &marked), 2u);
    EXPECT_EQ(marked, kUtf16Be);
    EXPECT_EQ(byteOrderMark("\xEF\xBB", 2, &marked), 0u);
}

}  // namespace
