// UTF-8 as the steps check and decode it, made at compile time: the tables of the errors a
// byte pair shows, each byte's payload bits, the gathers of four characters, the packs of
// units, and what the bytes before a step still want. Only the units that compile the sets include it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace utf8_tables {

// Whether a character among the last three bytes of before still wants a continuation.
inline bool wantsContinuation(std::uint32_t before)
{
    return (before >> 24) >= 0xC0 || (before >> 16 & 0xFF) >= 0xE0 || (before >> 8 & 0xFF) >= 0xF0;
}

// The errors of UTF-8 that a byte and the one before it show (Keiser and Lemire, 2021), a bit
// each, with the nibbles that allow it: the earlier byte's high and low nibble and the later
// byte's high nibble, a set of the 16 each. An error stands where all three allow it, so
// three look-ups and two ANDs find every one.
struct PairError {
    std::uint8_t bit;
    std::uint16_t firstHigh, firstLow, secondHigh;
};

constexpr std::uint16_t nibbles(unsigned from, unsigned to)
{
    return static_cast<std::uint16_t>((0xFFFFu >> (15 - to)) & (0xFFFFu << from));
}

constexpr std::uint16_t kAnyNibble = 0xFFFF;
constexpr std::uint8_t kTwoContinuations = 0x80;

constexpr PairError kPairErrors[] = {
    {0x01, nibbles(0xC, 0xF), kAnyNibble, nibbles(0x0, 0x7) | nibbles(0xC, 0xF)},  // a lead, no continuation
    {0x02, nibbles(0x0, 0x7), kAnyNibble, nibbles(0x8, 0xB)},  // a continuation after ASCII
    {0x04, nibbles(0xC, 0xC), nibbles(0x0, 0x1), nibbles(0x8, 0xB)},  // C0, C1: overlong
    {0x08, nibbles(0xE, 0xE), nibbles(0x0, 0x0), nibbles(0x8, 0x9)},  // E0 80..9F: overlong
    {0x10, nibbles(0xE, 0xE), nibbles(0xD, 0xD), nibbles(0xA, 0xB)},  // ED A0..BF: a surrogate
    // F0 80..8F overlong, F5..FF 80..8F beyond U+10FFFF
    {0x20, nibbles(0xF, 0xF), nibbles(0x0, 0x0) | nibbles(0x5, 0xF), nibbles(0x8, 0x8)},
    {0x40, nibbles(0xF, 0xF), nibbles(0x4, 0xF), nibbles(0x9, 0xB)},  // F4..FF 90..BF: beyond
    // Two continuations: right only where the second is a third or fourth byte, which the
    // bytes two and three before tell.
    {kTwoContinuations, nibbles(0x8, 0xB), kAnyNibble, nibbles(0x8, 0xB)},
};

struct NibbleTable {
    std::uint8_t bits[16];
};

// The bits of a UTF-8 byte that belong to its character, by its high nibble: a lead's
// below its marker, a continuation's low six.
constexpr NibbleTable kPayloadBits = {
    {0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x3F, 0x3F, 0x3F, 0x3F, 0x1F, 0x1F, 0x0F, 0x07}};

// Four characters of at most three bytes gathered from 16 bytes, each into a
// 32-bit slot with its bytes last first, by where the characters start (bits 1
// to 12 of its mask of starts, bit 0 always being one); how many bytes the four take, 0
// where one of them is longer.
struct Utf8Gathers {
    std::uint8_t shuffle[4096][16];
    std::uint8_t taken[4096];
};

constexpr Utf8Gathers makeUtf8Gathers()
{
    Utf8Gathers gathers{};
    for (unsigned index = 0; index < 4096; ++index) {
        unsigned starts = index << 1 | 1;
        unsigned at = 0;
        bool fits = true;
        for (unsigned k = 0; k < 4 && fits; ++k) {
            unsigned next = at + 1;
            while (next <= 12 && (starts >> next & 1) == 0) ++next;
            unsigned length = next - at;
            fits = next <= 12 && length <= 3;
            for (unsigned b = 0; b < 4; ++b)
                gathers.shuffle[index][4 * k + b] = static_cast<std::uint8_t>(b < length ? at + length - 1 - b : 0x80);
            at = next;
        }
        gathers.taken[index] = static_cast<std::uint8_t>(fits ? at : 0);
    }
    return gathers;
}

inline constexpr Utf8Gathers kUtf8Gathers = makeUtf8Gathers();

// Eight 16-bit units packed to the front, those whose bits are set in the index, by the
// shuffle of their bytes that each index chooses: the AVX2 set's compaction of the units
// that a step's characters start.
struct UnitPacks {
    std::uint8_t shuffle[256][16];
};

constexpr UnitPacks makeUnitPacks()
{
    UnitPacks packs{};
    for (unsigned index = 0; index < 256; ++index) {
        unsigned out = 0;
        for (unsigned unit = 0; unit < 8; ++unit) {
            if ((index >> unit & 1) == 0) continue;
            packs.shuffle[index][out++] = static_cast<std::uint8_t>(2 * unit);
            packs.shuffle[index][out++] = static_cast<std::uint8_t>(2 * unit + 1);
        }
        while (out < 16) packs.shuffle[index][out++] = 0x80;
    }
    return packs;
}

inline constexpr UnitPacks kUnitPacks = makeUnitPacks();

// The look-up of one nibble: which of kPairErrors it allows.
template <std::uint16_t PairError::*nibbleSet>
constexpr NibbleTable pairErrorTable()
{
    NibbleTable table{};
    for (unsigned nibble = 0; nibble < 16; ++nibble)
        for (const PairError& error : kPairErrors)
            if ((error.*nibbleSet >> nibble & 1) != 0) table.bits[nibble] |= error.bit;
    return table;
}

constexpr NibbleTable kFirstHigh = pairErrorTable<&PairError::firstHigh>();
constexpr NibbleTable kFirstLow = pairErrorTable<&PairError::firstLow>();
constexpr NibbleTable kSecondHigh = pairErrorTable<&PairError::secondHigh>();

}  // namespace utf8_tables
