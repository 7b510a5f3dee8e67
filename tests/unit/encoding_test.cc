// The converters at every cut of their input, and a typed delimiter in the join's encoding.
#include "text/encoding.h"

#include <cstring>
#include <memory>
#include <string>

#include "test_files.h"
#include "text/decoder.h"
#include "platform/code_page.h"
#include "platform/shift_jis_backwards.h"
#include "text/shift_jis.h"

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
                   Encoding* lateRowText = nullptr)
{
    return Decoder{.from = from,
                   .to = to,
                   .unicodePath = lateRowText == nullptr,
                   .tables = tables,
                   .skip = skip,
                   .lateRowText = lateRowText};
}

// Decodes in pieces of the given size, as reads of that size would hand them over, with the
// set's decoders, or the careful loops alone: each piece, with what the last one left, at
// the end of a block and decoded to its start, as a decoding read decodes it.
std::string decodeInPieces(Decoder decoder, const std::string& bytes, std::size_t piece,
                           StepsKind steps = fastestSteps(), bool careful = false)
{
    std::string out, pending;
    for (std::size_t at = 0; at <= bytes.size(); at += piece) {
        pending += bytes.substr(at, piece);
        bool final = at + piece > bytes.size();
        std::string block(kMostGrowth * pending.size() + kMostFlush, '\0');
        auto* in = reinterpret_cast<unsigned char*>(block.data() + block.size() - pending.size());
        std::memcpy(in, pending.data(), pending.size());
        std::size_t consumed;
        std::size_t made = careful ? decodeCarefully(&decoder, in, pending.size(), block.data(), &consumed, final)
                                   : stepSet(steps).decodeRead(&decoder, in, pending.size(), block.data(),
                                                               &consumed, final);
        out.append(block, 0, made);
        pending.erase(0, consumed);
    }
    return out;
}

struct DecodeCase {
    const char* what;
    Encoding from;
    std::string bytes;
    // What Python's codecs make of it, errors="replace": UTF-16LE units for a UTF-16 input
    // into the line join's units, UTF-8 otherwise.
    std::string text;
    Encoding to = kNoOutputYet;  // where not so: a CSV join's UTF-8 from UTF-16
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
        // At the end, a pending lead surrogate and a pending odd byte are one error.
        {"UTF-16LE lead surrogate, then an odd end", kUtf16Le, "\x0A\x00\xFF\xDB\x41"s,
         "\x0A\x00"s + fffdUnit},
        {"UTF-16BE lead surrogate, then an odd end", kUtf16Be, "\x00\x0A\xDB\xFF\x41"s,
         "\x0A\x00"s + fffdUnit},
        {"UTF-8 maximal parts", kUtf8, "a\xE3\x80" "b\xC0\xAF\xF0\x9F\x98"s,
         "a" + fffd + "b" + fffd + fffd + fffd},
        {"Shift-JIS with a bad pair", kShiftJis, "\x8F\xE3\x81\x20\xA0\xB1\x81"s,
         "\xE4\xB8\x8A" + fffd + " \xEF\xA3\xB0\xEF\xBD\xB1" + fffd},
        {"UTF-16LE with a pair, into UTF-8", kUtf16Le, "a\x00\x0A\x4E\x1A\x90\x42\xD8\xB7\xDF"s,
         "a\xE4\xB8\x8A\xE9\x80\x9A\xF0\xA0\xAE\xB7", kUtf8},
        {"UTF-16BE lone surrogates, odd end, into UTF-8", kUtf16Be, "\xD8\x00\x00\x41\xDC\x00\x00"s,
         fffd + "A" + fffd + fffd, kUtf8},
    };
    for (StepsKind steps : stepSets()) {
        for (const DecodeCase& c : cases) {
            for (std::size_t piece = 1; piece <= c.bytes.size(); ++piece) {
                SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece) +
                             stepsName(steps));
                Encoding to = c.to != kNoOutputYet ? c.to : c.from == kUtf16Le || c.from == kUtf16Be ? kUtf16Le : kUtf8;
                Decoder decoder = decoderFor(c.from, to, tables.get());
                EXPECT_EQ(decodeInPieces(decoder, c.bytes, piece, steps), c.text);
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
    for (Encoding to : {kUtf16Le, kUtf8}) {
        Decoder decoder = decoderFor(kShiftJis, to, tables.get());
        std::string whole = decodeInPieces(decoder, bytes, 7, kScalarSteps, true);
        for (StepsKind steps : stepSets()) {
            EXPECT_EQ(decodeInPieces(decoder, bytes, bytes.size(), steps), whole);
            for (std::size_t cut = 60; cut <= 70; ++cut) {
                SCOPED_TRACE(cut);
                SCOPED_TRACE(stepsName(steps));
                SCOPED_TRACE(to == kUtf8 ? "into UTF-8" : "into units");
                EXPECT_EQ(decodeInPieces(decoder, bytes, cut, steps), whole);
            }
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
    Encoding output = kNoOutputYet;
    Decoder first = decoderFor(kUndecided, kNoOutputYet, tables.get(), 0, &output);
    EXPECT_EQ(decodeInPieces(first, "ab\x82\xA0"s, 4), "ab\x82\xA0");
    EXPECT_EQ(output, kShiftJis);
    Decoder second = decoderFor(kUndecided, kNoOutputYet, tables.get(), 0, &output);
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
        std::size_t made =
            stepSet(fastestSteps()).decodeRead(&decoder, in, length, block.data(), &consumed, false);
        EXPECT_EQ(consumed, length & ~std::size_t{1});
        EXPECT_EQ(made, consumed);
        EXPECT_EQ(block.substr(0, made), original.substr(0, made));
    }
}

// Bytes mostly of the text an encoding makes, with what does not belong in it sprinkled:
// every stepped decoder then meets its fast stretches, their edges and its fallback. In
// Shift-JIS, 85 leads no pair that maps: the careful loop pairs the lead bytes after it
// otherwise than a step would, and may end the step a byte later.
std::string textOfMostly(Encoding from, unsigned seed, std::size_t length)
{
    const std::vector<std::string> kPieces[] = {
        {"\xE3\x81\x82", "ab", "\xF0\x9F\x98\x80", "\xC3\xA9", "\r\n", "\xE6\xBC\xA2"},   // UTF-8
        {"\x82\xA0", "ab", "\x8F\xE3", "\xB1\xB2\xB3\xB4", "\r\n", "\x92\xCA", "\x85\x8F\xE3\x8F"},  // Shift-JIS
        {"\x42\x30"s, "a\0"s, "\x3D\xD8\x00\xDE"s, "\xE9\0"s, "\r\0\n\0"s, "\x22\x6F"s},  // UTF-16LE
    };
    const std::vector<std::string>& pieces = kPieces[from == kUtf8 ? 0 : from == kShiftJis ? 1 : 2];
    const unsigned char strays[] = {0x80, 0xBF, 0xC0, 0xE0, 0xED, 0xF4, 0xFF, 0x81, 0xFD, 0xD8, 0xDC, 0x1A};
    std::string text;
    while (text.size() < length) {
        seed = seed * 1103515245 + 12345;
        if ((seed >> 16) % 29 == 0)
            text += static_cast<char>(strays[(seed >> 8) % sizeof strays]);
        else if ((seed >> 16) % 7 == 0)
            text += std::string((seed >> 4) % 80 * (from == kUtf16Le ? 2 : 1), from == kUtf16Le ? '\0' : 'x');
        else
            text += pieces[(seed >> 8) % pieces.size()];
    }
    return text;
}

TEST(DecodeText, EveryStepGivesWhatTheCarefulLoopGives)
{
    // Every converter with steps, on text of mostly its encoding, in reads of sizes around a
    // step's and a stretch's edges, starting at every offset of a step.
    auto tables = preparedTables();
    const struct {
        Encoding from, to;
    } pairs[] = {{kUtf8, kUtf8}, {kUtf8, kUtf16Le}, {kUtf8, kShiftJis}, {kShiftJis, kUtf8},
                 {kShiftJis, kUtf16Le}, {kUtf16Le, kUtf16Le}, {kUtf16Be, kUtf16Le}, {kUtf16Le, kUtf8},
                 {kUtf16Be, kUtf8}};
    for (const auto& pair : pairs) {
        for (unsigned seed = 0; seed < 12; ++seed) {
            std::string text = textOfMostly(pair.from == kUtf16Be ? kUtf16Le : pair.from, seed, 700);
            for (std::size_t offset : {0u, 1u, 2u, 3u, 31u, 63u, 64u, 65u}) {
                std::string bytes = text.substr(offset);
                Decoder decoder = decoderFor(pair.from, pair.to, tables.get());
                std::string careful = decodeInPieces(decoder, bytes, 1000, kScalarSteps, true);
                for (StepsKind steps : stepSets()) {
                    for (std::size_t piece : {63u, 64u, 65u, 67u, 80u, 128u, 131u, 1000u}) {
                        SCOPED_TRACE(std::to_string(pair.from) + " to " + std::to_string(pair.to) + ", seed " +
                                     std::to_string(seed) + ", offset " + std::to_string(offset) +
                                     ", pieces of " + std::to_string(piece) + stepsName(steps));
                        EXPECT_EQ(decodeInPieces(decoder, bytes, piece, steps), careful);
                    }
                }
            }
        }
    }
}

TEST(DecodeText, RedoesAStepThatFailsAtTheEndOfARead)
{
    // Half-width kana grow to three times their bytes: at the end of a read decoded in place,
    // a step's output reaches the bytes it was read from, and a step with a pair that does
    // not map (81 20) must still be done again from the bytes as they were.
    auto tables = preparedTables();
    Decoder decoder = decoderFor(kShiftJis, kUtf8, tables.get());
    for (std::size_t steps = 1; steps <= 4; ++steps) {
        for (std::size_t tail : {65u, 70u, 80u, 91u}) {
            for (std::size_t bad : {0u, 30u, 62u}) {
                std::string bytes(64 * steps + tail, '\xB1');
                bytes.replace(64 * steps + bad, 2, "\x81\x20");
                std::string careful = decodeInPieces(decoder, bytes, bytes.size(), kScalarSteps, true);
                for (StepsKind set : stepSets()) {
                    SCOPED_TRACE(std::to_string(steps) + " steps, " + std::to_string(tail) + stepsName(set));
                    EXPECT_EQ(decodeInPieces(decoder, bytes, bytes.size(), set), careful);
                }
            }
        }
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
        {"open encoding: as typed", kTypedShiftJis, comma, kNoOutputYet, false, true, comma},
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
        Encoding rowText;  // where no input decides the rows' encoding
    } cases[] = {
        {"\xE3\x80\x81\xE3\x80\x81", kTypedCharacters, 4, kShiftJis},  // 、、
        {"\xE3\x80\x81\xE3\x80\x81", kTypedUtf8, 4, kUtf8},
        {"a\xEF\xBD\xB1", kTypedCharacters, 2, kShiftJis},               // aｱ
        {"\xC3\xA9", kTypedCharacters, 2, kUtf8},                          // é: none in Shift-JIS
        {"\xF0\x9F\x98\x80", kTypedUtf8, 2, kUtf8},
        {"\x81\x41", kTypedShiftJis, 2, kShiftJis},
        {"\xE3\x80\x81", kTypedBytes, 3, kBytesAsGiven},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        TypedText typed{c.typed.data(), c.typed.size(), c.form};
        EXPECT_EQ(shiftJisLength(typed), c.length);
        EXPECT_EQ(typedTextEncoding(typed, tables.get()), c.rowText);
    }
}

TEST(GuessEncoding, DecidesByTheFirstBytes)
{
    // A long well-formed stretch, then what decides: the steps vouch, the careful loop ends.
    const std::string stretch(100, 'a'), kana = "\xE3\x81\x82";
    std::string utf8Head;
    for (int i = 0; i < 40; ++i) utf8Head += kana;
    for (StepsKind steps : stepSets()) {
        SCOPED_TRACE(stepsName(steps));
        auto guess = [&](const std::string& bytes) { return stepSet(steps).guessEncoding(bytes.data(), bytes.size()); };
        EXPECT_EQ(guess("plain"), kUndecided);
        EXPECT_EQ(guess("a\x1A\xFF"), kUndecided) << "nothing after 0x1A is text";
        EXPECT_EQ(guess("\xE3\x81\x82\xE3\x81"), kUtf8) << "cut at the edge";
        EXPECT_EQ(guess("\x82\xA0"), kShiftJis);
        EXPECT_EQ(guess(stretch + utf8Head + "\xE3"), kUtf8);
        EXPECT_EQ(guess(stretch + utf8Head + "\x82\xA0"), kShiftJis);
        EXPECT_EQ(guess(utf8Head + utf8Head + "\xE3\x81"), kUtf8);
    }
    Encoding marked = kUndecided;
    EXPECT_EQ(byteOrderMark("\xFE\xFF\x00", 3, &marked), 2u);
    EXPECT_EQ(marked, kUtf16Be);
    EXPECT_EQ(byteOrderMark("\xEF\xBB", 2, &marked), 0u);
}

}  // namespace

TEST(ShiftJisBackwards, IsOneTableForTheConsoleAndTheJoin)
{
    // Code page 932's single bytes of its own go back to their bytes, a pair to its first
    // spelling (JIS before NEC's duplicates), whether the console writes them or the join.
    const std::pair<char16_t, std::string> cases[] = {
        {u'\uF8F0', "\xA0"}, {u'\uF8F3', "\xFF"}, {u'\u0080', "\x80"}, {u'\uFF71', "\xB1"},
        {u'\u4E0A', "\x8F\xE3"}, {u'\u2252', "\x81\xE0"}};
    for (const auto& [unit, bytes] : cases) {
        SCOPED_TRACE(bytes);
        std::uint16_t made = kShiftJisBackwards.bytes[unit];
        std::string back = made > 0xFF ? std::string(1, static_cast<char>(made >> 8)) : std::string();
        back += static_cast<char>(made & 0xFF);
        EXPECT_EQ(back, bytes);
#if !defined(_WIN32)
        char out[4];
        EXPECT_EQ(std::string(out, unitsToShiftJis(&unit, 1, out)), bytes);
#endif
    }
}
