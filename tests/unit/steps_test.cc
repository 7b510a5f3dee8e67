// The sets of steps agree, primitive by primitive, on data made to hit every case; the UTF-8
// check agrees with the careful decoder, and on Linux with simdjson's validate_utf8.
#include <string>
#include <vector>

#include "test_files.h"
#include "text/decoder.h"
#include "text/utf8.h"

#if defined(SIDEJOIN_UTF8_ORACLE)
#include <simdjson.h>
#endif

namespace {

// 256 bytes, and slack, of the kinds the primitives tell apart: LF, CR, 0x1A, NUL, bytes
// above 0x7F among them Shift-JIS lead bytes and UTF-8's leads and continuations, and units
// that are surrogates.
std::vector<char> mixedBytes(unsigned seed)
{
    const unsigned char pool[] = {'\n', '\r', 0x1A, 0, 'a', 0x80, 0x81, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2,
                                  0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFC, 0xFD, 0xD8, 0xDC, 0xFF};
    std::vector<char> bytes(256 + kScanSlack);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        seed = seed * 1103515245 + 12345;
        bytes[i] = static_cast<char>(seed >> 20 & 1 ? pool[(seed >> 8) % sizeof pool] : 'a' + (seed >> 8 & 7));
    }
    return bytes;
}

// Well-formed UTF-8 of characters of every length, each its bytes' first nibbles varied.
std::string wellFormedUtf8(unsigned seed, std::size_t length)
{
    const char32_t firsts[] = {0x41, 0x7F, 0x80, 0xE9, 0x7FF, 0x800, 0x3042, 0xD7FF, 0xE000,
                               0xFFFD, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
    std::string text;
    while (text.size() < length) {
        seed = seed * 1103515245 + 12345;
        char32_t c = firsts[(seed >> 16) % std::size(firsts)];
        if (seed >> 12 & 1) c = c < 0x80 ? c : c - ((seed >> 4) & 0x3F);
        if (c >= 0xD800 && c < 0xE000) c = 0x3042;
        char bytes[4];
        text.append(bytes, static_cast<std::size_t>(putUtf8(bytes, c) - bytes));
    }
    return text;
}

template <class Set>
std::vector<std::uint64_t> primitives(const std::vector<char>& data)
{
    const char* p = data.data();
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    std::vector<std::uint64_t> seen;
    for (char byte : {'\n', '\r', '\x1A', '\0'}) {
        seen.push_back(Set::bytes(p, byte));
        seen.push_back(Set::holds(p, byte, false));
        seen.push_back(Set::holds(p, byte, true));
        seen.push_back(Set::holdsEither(p, '\x1A', byte, false));
        seen.push_back(Set::holdsEither(p, '\x1A', byte, true));
        seen.push_back(Set::window(p, byte));
        seen.push_back(Set::units(p, static_cast<unsigned char>(byte)));
        seen.push_back(Set::surrogateOr(p, static_cast<unsigned char>(byte)));
    }
    seen.push_back(Set::highBytes(p));
    // The tails a step found well-formed may leave, p[-1] in the top byte: nothing, ASCII,
    // a lead or two that want more (C3; E3 81; F0 9F 98; E0; F4), whole characters.
    for (std::uint32_t before : {0u, 0x41424344u, 0xC3000000u, 0x81E30000u, 0x9FF00000u,
                                 0x989FF000u, 0xE0000000u, 0xF4000000u, 0xA9C30000u, 0x8182E300u})
        for (std::size_t at : {0u, 1u, 64u, 100u})
            seen.push_back(Set::holdsBadUtf8(u + at, before));
    for (std::size_t length : {0u, 2u, 30u, 32u, 34u, 62u, 64u, 66u, 126u, 128u, 200u})
        for (std::uint16_t unit : {std::uint16_t{0x0A0A}, std::uint16_t{0xFFFF}, std::uint16_t{0x6161}})
            seen.push_back(Set::holdsUnit(p, length, unit));
    for (std::size_t length : {0u, 1u, 63u, 64u, 65u, 127u, 128u, 129u, 195u, 256u})
        for (char byte : {'\xFF', '\n', '\x1A'})
            seen.push_back(Set::holdsByte(p + 256 - length, length, byte));
    bool ascii;
    seen.push_back(Set::leadCandidates(u, &ascii));
    seen.push_back(ascii);
    std::string out(256, '\0');
    Set::widen(u, out.data());
    for (bool bigEndian : {false, true}) {
        seen.push_back(Set::copyUnits(u, out.data() + 128, bigEndian));
        if (seen.back()) seen.push_back(std::hash<std::string>{}(out));
    }
    Set::swapUnits(p, out.data());
    seen.push_back(std::hash<std::string>{}(out.substr(0, 128)));
    std::string stretch(kStretchCopy, '\0');
    Set::copyStretch(stretch.data(), p);
    seen.push_back(stretch == std::string(p, kStretchCopy));
    // A line's copy: kLineWindow bytes always, the rest of the stretch only for a longer one.
    for (std::size_t size : {0u, 1u, 31u, 32u, 33u, 127u, 128u}) {
        std::string line(kStretchCopy, '-');
        Set::copyLine(line.data(), p + 3, size);
        seen.push_back(std::hash<std::string>{}(line));
    }
    seen.push_back(Set::copyWindow(stretch.data(), p + 1));
    seen.push_back(stepSet(kKindOf<Set>).firstHighByte(p, 200));
    return seen;
}

TEST(Set, EverySetAgreesWithTheScalarOne)
{
    for (unsigned seed = 0; seed < 2000; ++seed) {
        std::vector<char> data = mixedBytes(seed);
        if (seed % 3 == 0)  // all ASCII, or units without a surrogate
            for (char& c : data) c = static_cast<char>(c & 0x7F);
        if (seed % 3 == 1) {  // well-formed UTF-8, some of it spoilt
            std::string text = wellFormedUtf8(seed, data.size());
            text.copy(data.data(), data.size());
            if (seed % 7 == 1) data[seed % 200] = static_cast<char>(0x80 + seed % 0x80);
        }
        std::vector<std::uint64_t> expected = primitives<ScalarSteps>(data);
        forEachSet([&]<class Set>(StepsKind steps) {
            SCOPED_TRACE(std::to_string(seed) + stepsName(steps));
            EXPECT_EQ(primitives<Set>(data), expected);
        });
    }
}

// A set's UTF-8 into units, as the kernel takes it: as many at once as the set takes, the
// rest a character at a time.
template <class Set>
std::string unitsBySet(const std::string& text)
{
    std::string out(2 * text.size() + 64, '\0');
    char* at = out.data();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = Set::utf8ToUnits(p, text.size(), &at);
    EXPECT_LT(text.size() - i, 64u);
    // The rest by the careful loop, which must start where a set's take ended.
    Decoder careful{.from = kUtf8, .to = kUtf16Le, .unicodePath = true};
    std::size_t consumed;
    at += decodeCarefully(&careful, p + i, text.size() - i, at, &consumed, true);
    out.resize(static_cast<std::size_t>(at - out.data()));
    return out;
}

TEST(Set, TakeWellFormedUtf8IntoUnitsAsTheCarefulLoopDoes)
{
    Decoder careful{.from = kUtf8, .to = kUtf16Le, .unicodePath = true};
    for (unsigned seed = 0; seed < 300; ++seed) {
        std::string text = wellFormedUtf8(seed, 40 + seed % 200);
        std::size_t at = seed % text.size();
        while ((text[at] & 0xC0) == 0x80) --at;  // at a character's start
        if (seed % 4 == 0) text.insert(at, std::string(17, 'x'));
        std::string expected(2 * text.size() + 16, '\0');
        std::size_t consumed;
        expected.resize(decodeCarefully(&careful, reinterpret_cast<const unsigned char*>(text.data()),
                                        text.size(), expected.data(), &consumed, true));
        forEachSet([&]<class Set>(StepsKind steps) {
            SCOPED_TRACE(std::to_string(seed) + stepsName(steps));
            EXPECT_EQ(unitsBySet<Set>(text), expected);
        });
    }
}

// How far the careful loop finds whole well-formed characters from p's start.
std::size_t wellFormedPrefix(const std::string& bytes)
{
    std::size_t i = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    while (i < bytes.size()) {
        int bad;
        char32_t c;
        int taken = utf8Sequence(p + i, bytes.size() - i, &bad, &c);
        if (taken <= 0) break;
        i += static_cast<std::size_t>(taken);
    }
    return i;
}

TEST(Set, VouchForWellFormedUtf8UpToTheStepOfItsFirstError)
{
    // Every set stops at the same place: the start of the step where the text's first error
    // shows, less a character that step would complete; what it vouches for is well-formed.
    for (unsigned seed = 0; seed < 3000; ++seed) {
        std::string text = wellFormedUtf8(seed, 64 * (1 + seed % 5) + seed % 70);
        std::vector<char> noise = mixedBytes(seed);
        for (unsigned k = 0; k < seed % 3; ++k)
            text[(seed * 31 + k * 97) % text.size()] = noise[k];
        if (seed % 5 == 0) text.resize(text.size() - 1);  // a character cut by the end
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        std::size_t vouched = stepSet(kScalarSteps).validUtf8(p, text.size());
        std::size_t careful = wellFormedPrefix(text);
        std::size_t wholeSteps = text.size() / 64 * 64;
        SCOPED_TRACE(seed);
        EXPECT_LE(vouched, careful);
        EXPECT_LE((careful < wholeSteps ? careful : wholeSteps), vouched + 64 + 3);
        EXPECT_EQ(wellFormedPrefix(text.substr(0, vouched)), vouched);
#if defined(SIDEJOIN_UTF8_ORACLE)
        EXPECT_TRUE(simdjson::validate_utf8(text.data(), vouched));
        if (vouched == wholeSteps && careful == text.size()) {
            EXPECT_TRUE(simdjson::validate_utf8(text.data(), text.size()));
        }
#endif
        for (StepsKind steps : stepSets())
            EXPECT_EQ(stepSet(steps).validUtf8(p, text.size()), vouched) << stepsName(steps);
    }
}

}  // namespace
