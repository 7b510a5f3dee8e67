// The converters at every cut of their input, and a typed delimiter in the join's encoding.
#include "common/encoding.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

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
    auto tables = std::make_unique<CodeTables>();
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
    for (const DecodeCase& c : cases) {
        for (std::size_t piece = 1; piece <= c.bytes.size(); ++piece) {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
            Encoding to = c.from == kUtf16Le || c.from == kUtf16Be ? kUtf16Le : kUtf8;
            Decoder decoder{c.from, to, false, true, nullptr, tables.get(), 0};
            EXPECT_EQ(decodeInPieces(decoder, c.bytes, piece), c.text);
        }
    }
}

TEST(DecodeText, DecodesLongShiftJisAsItDoesShortPieces)
{
    // Long stretches take the fast way, 64 bytes a step; pieces too short for it take the
    // careful one. Runs of candidates for lead bytes of both parities, pairs that do not
    // map, ASCII blocks, a lead byte at the edge of a step: both must agree everywhere.
    auto tables = std::make_unique<CodeTables>();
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
    Decoder decoder{kShiftJis, kUtf16Le, false, true, nullptr, tables.get(), 0};
    std::string whole = decodeInPieces(decoder, bytes, bytes.size());
    EXPECT_EQ(whole, decodeInPieces(decoder, bytes, 7));
    for (std::size_t cut = 60; cut <= 70; ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(decodeInPieces(decoder, bytes, cut), whole);
    }
}

TEST(DecodeText, DropsTheBomAndDecidesLateInputs)
{
    auto tables = std::make_unique<CodeTables>();
    Decoder withBom{kUtf16Le, kUtf16Le, false, true, nullptr, tables.get(), 2};
    EXPECT_EQ(decodeInPieces(withBom, "\xFF\xFE\x41\x00"s, 1), "A\0"s);

    // A byte path: the first input to decide sets the output; one that disagrees is
    // converted to it.
    Encoding output = kAsciiSoFar;
    Decoder first{kAsciiSoFar, kUtf8, false, false, &output, tables.get(), 0};
    EXPECT_EQ(decodeInPieces(first, "ab\x82\xA0"s, 4), "ab\x82\xA0");
    EXPECT_EQ(output, kShiftJis);
    Decoder second{kAsciiSoFar, kUtf8, false, false, &output, tables.get(), 0};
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
        Decoder decoder{kUtf16Le, kUtf16Le, false, true, nullptr, nullptr, 0};
        std::size_t consumed;
        auto* in = reinterpret_cast<const unsigned char*>(block.data());
        std::size_t made = decodeText(&decoder, in, length, block.data(), &consumed, false);
        EXPECT_EQ(consumed, length & ~std::size_t{1});
        EXPECT_EQ(made, consumed);
        EXPECT_EQ(block.substr(0, made), original.substr(0, made));
    }
}

TEST(ConvertTyped, TakesTheDelimiterIntoTheJoinsEncoding)
{
    auto tables = std::make_unique<CodeTables>();
    const std::string comma = "\x81\x41", commaUtf8 = "\xE3\x80\x81";  // 、
    const struct {
        const char* what;
        TextTarget target;
        int codePage;
        std::string typed;
        bool accepted;
        std::string delimiter;
    } cases[] = {
        {"byte path, same encoding", {false, kShiftJis, nullptr}, 932, comma, true, comma},
        {"byte path, Shift-JIS console, UTF-8 inputs", {false, kUtf8, nullptr}, 932, comma,
         true, commaUtf8},
        {"byte path, UTF-8 terminal, Shift-JIS inputs", {false, kShiftJis, nullptr}, 65001,
         commaUtf8, true, comma},
        {"byte path, no Shift-JIS for it", {false, kShiftJis, nullptr}, 65001, "\xF0\x9F\x98\x80",
         false, ""},
        {"byte path, a pipe: as typed", {false, kUtf8, nullptr}, 0, comma, true, comma},
        {"byte path, undecided: as typed", {false, kAsciiSoFar, nullptr}, 932, comma, true,
         comma},
        // A UTF-16 output joins UTF-16LE units, a UTF-8 one UTF-8.
        {"Unicode path, pipe, UTF-8", {true, kUtf16Le, nullptr}, 0, commaUtf8, true, "\x01\x30"},
        {"Unicode path, pipe, else Shift-JIS", {true, kUtf16Be, nullptr}, 0, comma, true,
         "\x01\x30"},
        {"Unicode path, Shift-JIS console", {true, kUtf8Bom, nullptr}, 932, comma, true,
         commaUtf8},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        c.target.tables = tables.get();
        char out[kMostGrowth * 16];
        std::size_t length = 0;
        EXPECT_EQ(convertTyped(c.target, c.codePage, c.typed.data(), c.typed.size(), out,
                               &length),
                  c.accepted);
        if (c.accepted) {
            EXPECT_EQ(std::string(out, length), c.delimiter);
        }
    }
}

TEST(GuessEncoding, DecidesByTheFirstBytes)
{
    EXPECT_EQ(guessEncoding("plain", 5), kAsciiSoFar);
    EXPECT_EQ(guessEncoding("a\x1A\xFF", 3), kAsciiSoFar) << "nothing after 0x1A is text";
    EXPECT_EQ(guessEncoding("\xE3\x81\x82\xE3\x81", 5), kUtf8) << "cut at the edge";
    EXPECT_EQ(guessEncoding("\x82\xA0", 2), kShiftJis);
    Encoding marked = kAsciiSoFar;
    EXPECT_EQ(byteOrderMark("\xFE\xFF\x00", 3, &marked), 2u);
    EXPECT_EQ(marked, kUtf16Be);
    EXPECT_EQ(byteOrderMark("\xEF\xBB", 2, &marked), 0u);
}

}  // namespace
