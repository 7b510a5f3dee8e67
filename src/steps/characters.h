// The units and bytes that the steps look for and the text rules name, each defined once:
// a UTF-16LE unit read and written, the surrogates, U+001A, and the bytes that may lead a
// Shift-JIS pair.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// The byte 0x1A, and the unit U+001A of UTF-16 text: the end of a text stream, for good.
constexpr char kEndOfText = 0x1A;

// The UTF-16 unit whose two bytes start at p, little-endian, in one load.
inline unsigned unitAt(const void* p)
{
    std::uint16_t unit;
    std::memcpy(&unit, p, 2);
    if constexpr (std::endian::native != std::endian::little)
        unit = static_cast<std::uint16_t>(unit << 8 | unit >> 8);
    return unit;
}

// The same of UTF-16BE bytes.
inline unsigned bigEndianUnitAt(const void* p)
{
    unsigned unit = unitAt(p);
    return (unit << 8 | unit >> 8) & 0xFFFF;
}

// One unit as its two UTF-16LE bytes, in one store.
inline char* putUnit(char* out, unsigned unit)
{
    auto value = static_cast<std::uint16_t>(unit);
    if constexpr (std::endian::native != std::endian::little)
        value = static_cast<std::uint16_t>(value << 8 | value >> 8);
    std::memcpy(out, &value, 2);
    return out + 2;
}

// Surrogates, D800 to DFFF: a unit & kSurrogateMask is kSurrogateBase, as a vector of units
// tells them at once. A high half (D800 to DBFF) comes first, a low half (DC00 to DFFF) after.
constexpr std::uint16_t kSurrogateMask = 0xF800;
constexpr std::uint16_t kSurrogateBase = 0xD800;
constexpr std::uint16_t kHalfMask = 0xFC00;
constexpr std::uint16_t kHighHalf = 0xD800;
constexpr std::uint16_t kLowHalf = 0xDC00;

inline bool isSurrogate(unsigned unit) { return (unit & kSurrogateMask) == kSurrogateBase; }
inline bool isHighSurrogate(unsigned unit) { return (unit & kHalfMask) == kHighHalf; }
inline bool isLowSurrogate(unsigned unit) { return (unit & kHalfMask) == kLowHalf; }

// The bytes that may lead a Shift-JIS pair: 0x81 to 0x9F and 0xE0 to 0xFC. Any of them may
// also be a trail byte.
struct ByteRange {
    unsigned char first;
    unsigned char last;
};
constexpr ByteRange kShiftJisLeads[] = {{0x81, 0x9F}, {0xE0, 0xFC}};

// Told without a branch: unsigned, a byte below a range's first wraps around above it.
inline bool isShiftJisLead(unsigned lead)
{
    constexpr ByteRange low = kShiftJisLeads[0], high = kShiftJisLeads[1];
    return (lead - low.first <= unsigned{low.last} - low.first) |
           (lead - high.first <= unsigned{high.last} - high.first);
}
