// The three sets of steps agree, primitive by primitive, on data made to hit every case.
#include "common/steps.h"

#include <string>
#include <vector>

#include "test_files.h"

namespace {

// 256 bytes, and slack, of the kinds the primitives tell apart: LF, CR, 0x1A, NUL, bytes
// above 0x7F among them Shift-JIS lead bytes, and units that are surrogates.
std::vector<char> mixedBytes(unsigned seed)
{
    const unsigned char pool[] = {'\n', '\r', 0x1A, 0, 'a', 0x80, 0x81, 0x9F, 0xA0, 0xDF,
                                  0xE0, 0xFC, 0xFD, 0xD8, 0xDC, 0xFF};
    std::vector<char> bytes(256 + kScanSlack);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        seed = seed * 1103515245 + 12345;
        bytes[i] = static_cast<char>(seed >> 20 & 1 ? pool[seed >> 16 & 15] : 'a' + (seed >> 8 & 7));
    }
    return bytes;
}

template <class Steps>
std::vector<std::uint64_t> primitives(const std::vector<char>& data)
{
    const char* p = data.data();
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    std::vector<std::uint64_t> seen;
    for (char byte : {'\n', '\r', '\x1A', '\0'}) {
        seen.push_back(Steps::bytes(p, byte));
        seen.push_back(Steps::holds(p, byte, false));
        seen.push_back(Steps::holds(p, byte, true));
        seen.push_back(Steps::window(p, byte));
        seen.push_back(Steps::units(p, static_cast<unsigned char>(byte)));
        seen.push_back(Steps::surrogateOr(p, static_cast<unsigned char>(byte)));
    }
    seen.push_back(Steps::highBytes(p));
    for (std::size_t length : {0u, 2u, 30u, 32u, 34u, 62u, 64u, 66u, 126u, 128u, 200u})
        for (std::uint16_t unit : {std::uint16_t{0x0A0A}, std::uint16_t{0xFFFF}, std::uint16_t{0x6161}})
            seen.push_back(Steps::holdsUnit(p, length, unit));
    bool ascii;
    seen.push_back(Steps::leadCandidates(u, &ascii));
    seen.push_back(ascii);
    std::string out(256, '\0');
    Steps::widen(u, out.data());
    for (bool bigEndian : {false, true}) {
        seen.push_back(Steps::copyUnits(u, out.data() + 128, bigEndian));
        if (seen.back()) seen.push_back(std::hash<std::string>{}(out));
    }
    std::string stretch(kStretchCopy, '\0');
    Steps::copyStretch(stretch.data(), p);
    seen.push_back(stretch == std::string(p, kStretchCopy));
    seen.push_back(Steps::copyWindow(stretch.data(), p + 1));
    seen.push_back(firstHighByte<Steps>(p, 200));
    return seen;
}

TEST(Steps, EverySetAgreesWithTheScalarOne)
{
    for (unsigned seed = 0; seed < 2000; ++seed) {
        std::vector<char> data = mixedBytes(seed);
        if (seed % 3 == 0)  // all ASCII, or units without a surrogate
            for (char& c : data) c = static_cast<char>(c & 0x7F);
        std::vector<std::uint64_t> expected = primitives<ScalarSteps>(data);
        for (StepsKind steps : stepSets()) {
            SCOPED_TRACE(std::to_string(seed) + stepsName(steps));
            if (steps == kSse2Steps) {
                EXPECT_EQ(primitives<Sse2Steps>(data), expected);
            } else if (steps == kAvx2Steps) {
                EXPECT_EQ(primitives<Avx2Steps>(data), expected);
            }
        }
    }
}

}  // namespace
