// The steps the hot path is written over: ScalarSteps, Sse2Steps and Avx2Steps hold the same
// primitives, each a real implementation. The kernels (the scans and the survey of a block,
// the decoders, the row loop) are templates over a set, compiled once for each set in the
// list at the end (SIDEJOIN_STEP_SETS); the run takes the processor's best set, chosen once
// (fastestSteps) and passed down, and a test may take any. docs/design.md explains the
// masks, the slack and the choice.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/code_page.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

// Every buffer scanned or copied by steps keeps this many spare bytes past its data: a step
// may read into them, and a stretch of a line may start at the data's last byte.
constexpr std::size_t kScanSlack = 128;
// A stretch of a line up to this long is copied in one fixed move, whatever its length.
constexpr std::size_t kStretchCopy = kScanSlack;
// Where a short line is copied and its LF looked for first.
constexpr std::size_t kLineWindow = 32;
// A UTF-16 unit is a surrogate where unit & kSurrogateMask is kSurrogateBase.
constexpr std::uint16_t kSurrogateMask = 0xF800;
constexpr std::uint16_t kSurrogateBase = 0xD800;

// What every set offers. A step is 64 bytes, or 64 UTF-16LE units (128 bytes); a mask has
// one bit per byte or unit of it, the lowest for the first.
//   bytes(p, byte)            the bytes that are byte
//   highBytes(p)              the bytes above 0x7F
//   holds(p, byte, orHigh)    whether a byte is byte, or (orHigh) above 0x7F
//   units(p, unit)            the units that are unit
//   surrogateOr(p, unit)      whether a unit is a surrogate, or unit
//   holdsUnit(p, length, unit) whether the units of p[0, length), an even length that need
//                             not be a step, hold unit; nothing past length is read
//   holdsByte(p, length, byte) whether p[0, length), at most 256 bytes, holds byte; nothing
//                             past length is read
//   leadCandidates(p, ascii)  the bytes that may lead a Shift-JIS pair (0x81 to 0x9F, 0xE0
//                             to 0xFC); *ascii tells whether all 64 are ASCII
//   widen(in, out)            64 ASCII bytes as 64 units
//   copyUnits(in, out, big)   64 units, from UTF-16BE where big, when none is a surrogate;
//                             false, with nothing written, otherwise; out may stand before in
//   copyStretch(out, in)      kStretchCopy bytes
//   copyLine(out, in, size)   kLineWindow bytes, the rest of kStretchCopy only where size is
//                             longer
//   copyWindow(out, in)       kLineWindow bytes; the mask of their LFs
//   window(p, byte)           the mask of the bytes of p[0, kLineWindow) that are byte
//   holdsBadUtf8(p, before)   whether the step holds ill-formed UTF-8, after the four bytes
//                             before it (before, p[-1] in its top byte; 0 at a fresh start),
//                             which a step found well-formed; a character cut by the step's
//                             end is no error, the next step tells
//   swapUnits(in, out)        64 units from one byte order into the other
//   utf8ToUnits(p, length, &out)
//                             well-formed UTF-8 of whole characters, p[0, length), into
//                             UTF-16LE units at out: as many characters from its start as
//                             the set takes at once, leaving fewer than 64 bytes; the
//                             bytes taken

namespace steps_detail {

inline unsigned unitAt(const char* p, std::size_t i)
{
    return static_cast<unsigned>(static_cast<unsigned char>(p[2 * i]) |
                                 static_cast<unsigned char>(p[2 * i + 1]) << 8);
}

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

// Four characters of at most three bytes gathered from a 16-byte window, each into a
// 32-bit lane with its bytes last first, by where the window's characters start (bits 1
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

inline char* putUnit(char* out, unsigned unit)
{
    out[0] = static_cast<char>(unit & 0xFF);
    out[1] = static_cast<char>(unit >> 8);
    return out + 2;
}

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

// Four windows of a step, from p's start to its end, that cover 64 to 256 bytes; fewer
// are looked through one by one.
template <class Steps>
inline bool holdsByteInWindows(const char* p, std::size_t length, char byte)
{
    if (length < 64) return std::memchr(p, static_cast<unsigned char>(byte), length) != nullptr;
    std::size_t last = length - 64;
    int found = Steps::holds(p, byte, false);  // all four asked, with no branch between
    found |= Steps::holds(p + (last < 64 ? last : 64), byte, false);
    found |= Steps::holds(p + (last < 128 ? last : 128), byte, false);
    found |= Steps::holds(p + last, byte, false);
    return found != 0;
}

}  // namespace steps_detail

struct ScalarSteps {
    static std::uint64_t bytes(const char* p, char byte)
    {
        std::uint64_t mask = 0;
        for (unsigned i = 0; i < 64; ++i) mask |= std::uint64_t{p[i] == byte} << i;
        return mask;
    }

    static std::uint64_t highBytes(const char* p)
    {
        std::uint64_t mask = 0;
        for (unsigned i = 0; i < 64; ++i) mask |= std::uint64_t{(p[i] & 0x80) != 0} << i;
        return mask;
    }

    static bool holds(const char* p, char byte, bool orHigh)
    {
        return bytes(p, byte) != 0 || (orHigh && highBytes(p) != 0);
    }

    static std::uint64_t units(const char* p, std::uint16_t unit)
    {
        std::uint64_t mask = 0;
        for (unsigned i = 0; i < 64; ++i)
            mask |= std::uint64_t{steps_detail::unitAt(p, i) == unit} << i;
        return mask;
    }

    static bool surrogateOr(const char* p, std::uint16_t unit)
    {
        for (unsigned i = 0; i < 64; ++i) {
            unsigned u = steps_detail::unitAt(p, i);
            if (u == unit || (u & kSurrogateMask) == kSurrogateBase) return true;
        }
        return false;
    }

    static bool holdsUnit(const char* p, std::size_t length, std::uint16_t unit)
    {
        for (std::size_t i = 0; i + 1 < length; i += 2)
            if (steps_detail::unitAt(p + i, 0) == unit) return true;
        return false;
    }

    static bool holdsByte(const char* p, std::size_t length, char byte)
    {
        return std::memchr(p, static_cast<unsigned char>(byte), length) != nullptr;
    }

    static std::uint64_t leadCandidates(const unsigned char* p, bool* ascii)
    {
        std::uint64_t mask = 0;
        unsigned high = 0;
        for (unsigned i = 0; i < 64; ++i) {
            mask |= std::uint64_t{isShiftJisLead(p[i])} << i;
            high |= p[i];
        }
        *ascii = high < 0x80;
        return mask;
    }

    static void widen(const unsigned char* in, char* out)
    {
        for (unsigned i = 0; i < 64; ++i) {
            out[2 * i] = static_cast<char>(in[i]);
            out[2 * i + 1] = 0;
        }
    }

    // Every unit is looked at before one is written: out may stand a little before in.
    static bool copyUnits(const unsigned char* in, char* out, bool bigEndian)
    {
        const char* units = reinterpret_cast<const char*>(in);
        for (unsigned i = 0; i < 64; ++i)
            if ((steps_detail::unitAt(units, i) & (bigEndian ? 0xF8 : kSurrogateMask)) ==
                (bigEndian ? 0xD8 : kSurrogateBase))
                return false;
        for (unsigned i = 0; i < 64; ++i) {
            out[2 * i] = static_cast<char>(in[2 * i + bigEndian]);
            out[2 * i + 1] = static_cast<char>(in[2 * i + !bigEndian]);
        }
        return true;
    }

    static void copyStretch(char* out, const char* in) { std::memcpy(out, in, kStretchCopy); }

    static void copyLine(char* out, const char* in, std::size_t size)
    {
        std::memcpy(out, in, kLineWindow);
        if (size > kLineWindow) [[unlikely]]
            std::memcpy(out + kLineWindow, in + kLineWindow, kStretchCopy - kLineWindow);
    }

    static std::uint32_t window(const char* p, char byte)
    {
        std::uint32_t mask = 0;
        for (unsigned i = 0; i < kLineWindow; ++i) mask |= std::uint32_t{p[i] == byte} << i;
        return mask;
    }

    static std::uint32_t copyWindow(char* out, const char* in)
    {
        std::memcpy(out, in, kLineWindow);
        return window(in, '\n');
    }

    // A byte at a time, by the ranges of Unicode's table of well-formed sequences: a byte
    // continues a character exactly where one of the three before it wants it to; C0, C1
    // and F5 to FF never stand; and the four leads that narrow their second byte. A byte
    // that never stands is found at the byte after it, as the look-ups of the other sets
    // find it: every set takes a step for bad where the others do.
    static bool holdsBadUtf8(const unsigned char* p, std::uint32_t before)
    {
        std::uint64_t words[8];
        std::memcpy(words, p, 64);
        std::uint64_t high = 0;
        for (std::uint64_t word : words) high |= word;
        if ((high & 0x8080808080808080) == 0) return steps_detail::wantsContinuation(before);
        unsigned first = before >> 24, second = before >> 16 & 0xFF, third = before >> 8 & 0xFF;
        for (unsigned i = 0; i < 64; ++i) {
            unsigned byte = p[i];
            bool continues = (byte & 0xC0) == 0x80;
            bool wanted = first >= 0xC0 || second >= 0xE0 || third >= 0xF0;
            bool narrowed = (first == 0xE0 && byte < 0xA0) || (first == 0xED && byte > 0x9F) ||
                            (first == 0xF0 && byte < 0x90) || (first == 0xF4 && byte > 0x8F);
            if (continues != wanted || first == 0xC0 || first == 0xC1 || first >= 0xF5 || narrowed)
                return true;
            third = second;
            second = first;
            first = byte;
        }
        return false;
    }

    static void swapUnits(const char* in, char* out)
    {
        for (unsigned i = 0; i < 128; i += 2) {
            char low = in[i];
            out[i] = in[i + 1];
            out[i + 1] = low;
        }
    }

    static std::size_t utf8ToUnits(const unsigned char* p, std::size_t length, char** out)
    {
        char* at = *out;  // in a register: a store of a unit cannot move it
        std::size_t i = 0;
        while (i + 16 <= length) i += utf8Window(p + i, &at);
        *out = at;
        return i;
    }

    // Sixteen bytes of ASCII, or four characters, one after the other: at most 16 bytes.
    static std::size_t utf8Window(const unsigned char* p, char** out)
    {
        std::uint64_t words[2];
        std::memcpy(words, p, 16);
        if (((words[0] | words[1]) & 0x8080808080808080) == 0) {
            for (unsigned i = 0; i < 16; ++i) *out = steps_detail::putUnit(*out, p[i]);
            return 16;
        }
        std::size_t i = 0;
        for (int k = 0; k < 4; ++k) {
            unsigned lead = p[i];
            if (lead < 0x80) {
                *out = steps_detail::putUnit(*out, lead);
                i += 1;
            } else if (lead < 0xE0) {
                *out = steps_detail::putUnit(*out, (lead & 0x1F) << 6 | (p[i + 1] & 0x3Fu));
                i += 2;
            } else if (lead < 0xF0) {
                *out = steps_detail::putUnit(
                    *out, (lead & 0x0F) << 12 | (p[i + 1] & 0x3Fu) << 6 | (p[i + 2] & 0x3Fu));
                i += 3;
            } else {
                unsigned c = (lead & 0x07) << 18 | (p[i + 1] & 0x3Fu) << 12 | (p[i + 2] & 0x3Fu) << 6 |
                             (p[i + 3] & 0x3Fu);
                *out = steps_detail::putUnit(*out, 0xD800 + ((c - 0x10000) >> 10));
                *out = steps_detail::putUnit(*out, 0xDC00 + ((c - 0x10000) & 0x3FF));
                i += 4;
            }
        }
        return i;
    }
};

#if defined(__SSE2__)

struct Sse2Steps {
    static __m128i load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
    static void store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
    static std::uint64_t maskOf(__m128i v, int i)
    {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v))) << (16 * i);
    }

    static std::uint64_t bytes(const char* p, char byte)
    {
        const __m128i wanted = _mm_set1_epi8(byte);
        std::uint64_t mask = 0;
        for (int i = 0; i < 4; ++i) mask |= maskOf(_mm_cmpeq_epi8(load(p + 16 * i), wanted), i);
        return mask;
    }

    static std::uint64_t highBytes(const char* p)
    {
        std::uint64_t mask = 0;
        for (int i = 0; i < 4; ++i) mask |= maskOf(load(p + 16 * i), i);
        return mask;
    }

    // The top bits of the comparisons, and of the bytes themselves, in one mask.
    static bool holds(const char* p, char byte, bool orHigh)
    {
        const __m128i wanted = _mm_set1_epi8(byte);
        __m128i found = _mm_setzero_si128();
        for (int i = 0; i < 64; i += 16) {
            __m128i bytes = load(p + i);
            found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, wanted));
            if (orHigh) found = _mm_or_si128(found, bytes);
        }
        return _mm_movemask_epi8(found) != 0;
    }

    // The comparisons of two vectors are packed into one, a byte a unit: half the mask
    // moves of a byte mask.
    static std::uint64_t units(const char* p, std::uint16_t unit)
    {
        const __m128i wanted = _mm_set1_epi16(static_cast<short>(unit));
        std::uint64_t mask = 0;
        for (int i = 0; i < 4; ++i) {
            __m128i low = _mm_cmpeq_epi16(load(p + 32 * i), wanted);
            __m128i high = _mm_cmpeq_epi16(load(p + 32 * i + 16), wanted);
            mask |= maskOf(_mm_packs_epi16(low, high), i);
        }
        return mask;
    }

    static __m128i surrogates(__m128i units)
    {
        return _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(static_cast<short>(kSurrogateMask))),
                               _mm_set1_epi16(static_cast<short>(kSurrogateBase)));
    }

    static bool surrogateOr(const char* p, std::uint16_t unit)
    {
        const __m128i wanted = _mm_set1_epi16(static_cast<short>(unit));
        __m128i found = _mm_setzero_si128();
        for (int i = 0; i < 128; i += 16) {
            __m128i units = load(p + i);
            found = _mm_or_si128(found, _mm_or_si128(_mm_cmpeq_epi16(units, wanted), surrogates(units)));
        }
        return _mm_movemask_epi8(found) != 0;
    }

    // Cheaper than a mask where the answer is mostly no: the comparisons are gathered, one
    // mask taken of them.
    static bool holdsUnit(const char* p, std::size_t length, std::uint16_t unit)
    {
        const __m128i wanted = _mm_set1_epi16(static_cast<short>(unit));
        __m128i found = _mm_setzero_si128();
        std::size_t i = 0;
        for (; i + 16 <= length; i += 16) found = _mm_or_si128(found, _mm_cmpeq_epi16(load(p + i), wanted));
        return _mm_movemask_epi8(found) != 0 || ScalarSteps::holdsUnit(p + i, length - i, unit);
    }

    static bool holdsByte(const char* p, std::size_t length, char byte)
    {
        return steps_detail::holdsByteInWindows<Sse2Steps>(p, length, byte);
    }

    // x - low <= span, unsigned: a minimum and a comparison.
    static std::uint64_t leadCandidates(const unsigned char* p, bool* ascii)
    {
        std::uint64_t mask = 0;
        __m128i high = _mm_setzero_si128();
        for (int i = 0; i < 4; ++i) {
            __m128i bytes = load(p + 16 * i);
            high = _mm_or_si128(high, bytes);
            __m128i first = _mm_sub_epi8(bytes, _mm_set1_epi8(static_cast<char>(0x81)));
            __m128i second = _mm_sub_epi8(bytes, _mm_set1_epi8(static_cast<char>(0xE0)));
            __m128i inFirst = _mm_cmpeq_epi8(_mm_min_epu8(first, _mm_set1_epi8(0x1E)), first);
            __m128i inSecond = _mm_cmpeq_epi8(_mm_min_epu8(second, _mm_set1_epi8(0x1C)), second);
            mask |= maskOf(_mm_or_si128(inFirst, inSecond), i);
        }
        *ascii = _mm_movemask_epi8(high) == 0;
        return mask;
    }

    static void widen(const unsigned char* in, char* out)
    {
        const __m128i zero = _mm_setzero_si128();
        for (int i = 0; i < 4; ++i) {
            __m128i bytes = load(in + 16 * i);
            store(out + 32 * i, _mm_unpacklo_epi8(bytes, zero));
            store(out + 32 * i + 16, _mm_unpackhi_epi8(bytes, zero));
        }
    }

    static bool copyUnits(const unsigned char* in, char* out, bool bigEndian)
    {
        __m128i units[8];
        __m128i found = _mm_setzero_si128();
        for (int i = 0; i < 8; ++i) {
            units[i] = load(in + 16 * i);
            if (bigEndian)
                units[i] = _mm_or_si128(_mm_slli_epi16(units[i], 8), _mm_srli_epi16(units[i], 8));
            found = _mm_or_si128(found, surrogates(units[i]));
        }
        if (_mm_movemask_epi8(found) != 0) return false;
        for (int i = 0; i < 8; ++i) store(out + 16 * i, units[i]);
        return true;
    }

    static void copyStretch(char* out, const char* in)
    {
        for (std::size_t i = 0; i < kStretchCopy; i += 16) store(out + i, load(in + i));
    }

    static void copyLine(char* out, const char* in, std::size_t size)
    {
        for (std::size_t i = 0; i < kLineWindow; i += 16) store(out + i, load(in + i));
        if (size > kLineWindow) [[unlikely]]
            for (std::size_t i = kLineWindow; i < kStretchCopy; i += 16) store(out + i, load(in + i));
    }

    static std::uint32_t windowOf(__m128i low, __m128i high, char byte)
    {
        const __m128i wanted = _mm_set1_epi8(byte);
        return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, wanted))) |
               static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, wanted))) << 16;
    }

    static std::uint32_t window(const char* p, char byte)
    {
        return windowOf(load(p), load(p + 16), byte);
    }

    static std::uint32_t copyWindow(char* out, const char* in)
    {
        __m128i low = load(in), high = load(in + 16);
        store(out, low);
        store(out + 16, high);
        return windowOf(low, high, '\n');
    }

    // 0x80 to 0xBF are the signed bytes below -64.
    static __m128i continuing(__m128i bytes) { return _mm_cmplt_epi8(bytes, _mm_set1_epi8(-64)); }

    // The bytes of v as they stand n places on: the last n of previous, then v's.
    template <int n>
    static __m128i shifted(__m128i v, __m128i previous)
    {
        return _mm_or_si128(_mm_slli_si128(v, n), _mm_srli_si128(previous, 16 - n));
    }
    static __m128i atLeast(__m128i v, int byte)
    {
        return _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(static_cast<char>(byte))), v);
    }
    static __m128i atMost(__m128i v, int byte)
    {
        return _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(static_cast<char>(byte))), v);
    }
    static __m128i is(__m128i v, int byte) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(byte))); }

    // SSE2 has no byte shuffle for the look-ups: the scalar set's ranges, 16 bytes at once.
    static __m128i utf8Errors(__m128i v, __m128i previous)
    {
        __m128i first = shifted<1>(v, previous), second = shifted<2>(v, previous),
                third = shifted<3>(v, previous);
        __m128i wanted = _mm_or_si128(_mm_or_si128(atLeast(first, 0xC0), atLeast(second, 0xE0)),
                                      atLeast(third, 0xF0));
        __m128i errors = _mm_xor_si128(continuing(v), wanted);
        __m128i never = _mm_or_si128(is(_mm_and_si128(first, _mm_set1_epi8(static_cast<char>(0xFE))), 0xC0),
                                     atLeast(first, 0xF5));
        __m128i low = atMost(v, 0x9F), lower = atMost(v, 0x8F);
        __m128i narrowed = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(is(first, 0xE0), low), _mm_andnot_si128(low, is(first, 0xED))),
            _mm_or_si128(_mm_and_si128(is(first, 0xF0), lower), _mm_andnot_si128(lower, is(first, 0xF4))));
        return _mm_or_si128(_mm_or_si128(errors, never), narrowed);
    }

    static bool holdsBadUtf8(const unsigned char* p, std::uint32_t before)
    {
        __m128i v[4];
        __m128i high = _mm_setzero_si128();
        for (int i = 0; i < 4; ++i) high = _mm_or_si128(high, v[i] = load(p + 16 * i));
        if (_mm_movemask_epi8(high) == 0) return steps_detail::wantsContinuation(before);
        __m128i previous = _mm_set_epi32(static_cast<int>(before), 0, 0, 0);
        __m128i errors = _mm_setzero_si128();
        for (int i = 0; i < 4; ++i) {
            errors = _mm_or_si128(errors, utf8Errors(v[i], previous));
            previous = v[i];
        }
        return _mm_movemask_epi8(_mm_cmpeq_epi8(errors, _mm_setzero_si128())) != 0xFFFF;
    }

    static void swapUnits(const char* in, char* out)
    {
        for (int i = 0; i < 128; i += 16) {
            __m128i units = load(in + i);
            store(out + i, _mm_or_si128(_mm_slli_epi16(units, 8), _mm_srli_epi16(units, 8)));
        }
    }

    // Without a byte shuffle nothing gathers the characters: the scalar set's loop, but for
    // sixteen bytes of ASCII, widened.
    static std::size_t utf8ToUnits(const unsigned char* p, std::size_t length, char** out)
    {
        char* at = *out;
        std::size_t i = 0;
        while (i + 16 <= length) {
            __m128i bytes = load(p + i);
            if (_mm_movemask_epi8(bytes) != 0) {
                i += ScalarSteps::utf8Window(p + i, &at);
                continue;
            }
            store(at, _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
            store(at + 16, _mm_unpackhi_epi8(bytes, _mm_setzero_si128()));
            at += 32;
            i += 16;
        }
        *out = at;
        return i;
    }
};

#if defined(__GNUC__)

// A function that runs an algorithm over Avx2Steps is marked WITH_AVX2_STEPS: it and all it
// calls are compiled for AVX2, inlined into it, with BMI1, which every processor with AVX2
// has: clearing the lowest bit of a mask, as the loops over characters and line ends do,
// takes one instruction. The build's baseline stays SSE2.
#define WITH_AVX2_STEPS gnu::target("avx2,bmi"), gnu::flatten
#define AVX2 gnu::target("avx2")

struct Avx2Steps {
    [[AVX2]] static __m256i load(const void* p)
    {
        return _mm256_loadu_si256(static_cast<const __m256i*>(p));
    }
    [[AVX2]] static void store(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
    [[AVX2]] static std::uint64_t maskOf(__m256i low, __m256i high)
    {
        auto lowBits = static_cast<unsigned>(_mm256_movemask_epi8(low));
        auto highBits = static_cast<unsigned>(_mm256_movemask_epi8(high));
        return lowBits | static_cast<std::uint64_t>(highBits) << 32;
    }

    [[AVX2]] static std::uint64_t bytes(const char* p, char byte)
    {
        const __m256i wanted = _mm256_set1_epi8(byte);
        return maskOf(_mm256_cmpeq_epi8(load(p), wanted), _mm256_cmpeq_epi8(load(p + 32), wanted));
    }

    [[AVX2]] static std::uint64_t highBytes(const char* p) { return maskOf(load(p), load(p + 32)); }

    [[AVX2]] static bool holds(const char* p, char byte, bool orHigh)
    {
        const __m256i wanted = _mm256_set1_epi8(byte);
        __m256i low = load(p), high = load(p + 32);
        __m256i found = _mm256_or_si256(_mm256_cmpeq_epi8(low, wanted), _mm256_cmpeq_epi8(high, wanted));
        if (orHigh) found = _mm256_or_si256(found, _mm256_or_si256(low, high));
        return _mm256_movemask_epi8(found) != 0;
    }

    // Packing works within each 128-bit half: the permutation puts the units back in order.
    [[AVX2]] static std::uint64_t units(const char* p, std::uint16_t unit)
    {
        const __m256i wanted = _mm256_set1_epi16(static_cast<short>(unit));
        std::uint64_t mask = 0;
        for (int i = 0; i < 2; ++i) {
            __m256i low = _mm256_cmpeq_epi16(load(p + 64 * i), wanted);
            __m256i high = _mm256_cmpeq_epi16(load(p + 64 * i + 32), wanted);
            __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi16(low, high), 0xD8);
            mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(packed)))
                    << (32 * i);
        }
        return mask;
    }

    [[AVX2]] static __m256i surrogates(__m256i units)
    {
        return _mm256_cmpeq_epi16(
            _mm256_and_si256(units, _mm256_set1_epi16(static_cast<short>(kSurrogateMask))),
            _mm256_set1_epi16(static_cast<short>(kSurrogateBase)));
    }

    [[AVX2]] static bool surrogateOr(const char* p, std::uint16_t unit)
    {
        const __m256i wanted = _mm256_set1_epi16(static_cast<short>(unit));
        __m256i found = _mm256_setzero_si256();
        for (int i = 0; i < 128; i += 32) {
            __m256i units = load(p + i);
            found = _mm256_or_si256(found, _mm256_or_si256(_mm256_cmpeq_epi16(units, wanted),
                                                           surrogates(units)));
        }
        return _mm256_testz_si256(found, found) == 0;
    }

    [[AVX2]] static bool holdsUnit(const char* p, std::size_t length, std::uint16_t unit)
    {
        const __m256i wanted = _mm256_set1_epi16(static_cast<short>(unit));
        __m256i found = _mm256_setzero_si256();
        std::size_t i = 0;
        for (; i + 32 <= length; i += 32)
            found = _mm256_or_si256(found, _mm256_cmpeq_epi16(load(p + i), wanted));
        return _mm256_testz_si256(found, found) == 0 ||
               Sse2Steps::holdsUnit(p + i, length - i, unit);
    }

    [[AVX2]] static bool holdsByte(const char* p, std::size_t length, char byte)
    {
        return steps_detail::holdsByteInWindows<Avx2Steps>(p, length, byte);
    }

    [[AVX2]] static __m256i inRange(__m256i bytes, char low, char span)
    {
        __m256i from = _mm256_sub_epi8(bytes, _mm256_set1_epi8(low));
        return _mm256_cmpeq_epi8(_mm256_min_epu8(from, _mm256_set1_epi8(span)), from);
    }

    [[AVX2]] static __m256i leads(__m256i bytes)
    {
        return _mm256_or_si256(inRange(bytes, static_cast<char>(0x81), 0x1E),
                               inRange(bytes, static_cast<char>(0xE0), 0x1C));
    }

    [[AVX2]] static std::uint64_t leadCandidates(const unsigned char* p, bool* ascii)
    {
        __m256i low = load(p), high = load(p + 32);
        *ascii = _mm256_movemask_epi8(_mm256_or_si256(low, high)) == 0;
        return maskOf(leads(low), leads(high));
    }

    [[AVX2]] static void widen(const unsigned char* in, char* out)
    {
        for (int i = 0; i < 4; ++i)
            store(out + 32 * i, _mm256_cvtepu8_epi16(_mm_loadu_si128(
                                    reinterpret_cast<const __m128i*>(in + 16 * i))));
    }

    [[AVX2]] static bool copyUnits(const unsigned char* in, char* out, bool bigEndian)
    {
        __m256i units[4];
        __m256i found = _mm256_setzero_si256();
        for (int i = 0; i < 4; ++i) {
            units[i] = load(in + 32 * i);
            if (bigEndian)
                units[i] = _mm256_or_si256(_mm256_slli_epi16(units[i], 8), _mm256_srli_epi16(units[i], 8));
            found = _mm256_or_si256(found, surrogates(units[i]));
        }
        if (_mm256_testz_si256(found, found) == 0) return false;
        for (int i = 0; i < 4; ++i) store(out + 32 * i, units[i]);
        return true;
    }

    [[AVX2]] static void copyStretch(char* out, const char* in)
    {
        for (std::size_t i = 0; i < kStretchCopy; i += 32) store(out + i, load(in + i));
    }

    [[AVX2]] static void copyLine(char* out, const char* in, std::size_t size)
    {
        store(out, load(in));
        if (size > kLineWindow) [[unlikely]]
            for (std::size_t i = kLineWindow; i < kStretchCopy; i += 32) store(out + i, load(in + i));
    }

    [[AVX2]] static std::uint32_t window(const char* p, char byte)
    {
        return static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(load(p), _mm256_set1_epi8(byte))));
    }

    [[AVX2]] static std::uint32_t copyWindow(char* out, const char* in)
    {
        __m256i bytes = load(in);
        store(out, bytes);
        return static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\n'))));
    }

    // 0x80 to 0xBF are the signed bytes below -64.
    [[AVX2]] static __m256i continuing(__m256i bytes)
    {
        return _mm256_cmpgt_epi8(_mm256_set1_epi8(-64), bytes);
    }

    // The bytes of v as they stand n places on: the last n of previous, then v's. The
    // shift works within each 128-bit half, so the half before each is put beside it.
    template <int n>
    [[AVX2]] static __m256i shifted(__m256i v, __m256i previous)
    {
        return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(previous, v, 0x21), 16 - n);
    }

    [[AVX2]] static __m256i lookUp(const steps_detail::NibbleTable& table, __m256i nibbles)
    {
        __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.bits));
        return _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(half), nibbles);
    }

    // The pair errors by their nibbles; then the two continuations, where the bytes two
    // and three before want them (the saturating subtraction leaves the top bit of a byte
    // at least E0, or F0), cancel out.
    [[AVX2]] static __m256i utf8Errors(__m256i v, __m256i previous)
    {
        const __m256i low = _mm256_set1_epi8(0x0F);
        __m256i first = shifted<1>(v, previous);
        __m256i pairs = _mm256_and_si256(
            _mm256_and_si256(lookUp(steps_detail::kFirstHigh, _mm256_and_si256(_mm256_srli_epi16(first, 4), low)),
                             lookUp(steps_detail::kFirstLow, _mm256_and_si256(first, low))),
            lookUp(steps_detail::kSecondHigh, _mm256_and_si256(_mm256_srli_epi16(v, 4), low)));
        __m256i third = _mm256_subs_epu8(shifted<2>(v, previous), _mm256_set1_epi8(0xE0 - 0x80));
        __m256i fourth = _mm256_subs_epu8(shifted<3>(v, previous), _mm256_set1_epi8(0xF0 - 0x80));
        __m256i wanted = _mm256_and_si256(_mm256_or_si256(third, fourth),
                                          _mm256_set1_epi8(static_cast<char>(steps_detail::kTwoContinuations)));
        return _mm256_xor_si256(pairs, wanted);
    }

    [[AVX2]] static bool holdsBadUtf8(const unsigned char* p, std::uint32_t before)
    {
        __m256i low = load(p), high = load(p + 32);
        if (_mm256_movemask_epi8(_mm256_or_si256(low, high)) == 0)
            return steps_detail::wantsContinuation(before);
        __m256i previous = _mm256_set_epi32(static_cast<int>(before), 0, 0, 0, 0, 0, 0, 0);
        __m256i errors = _mm256_or_si256(utf8Errors(low, previous), utf8Errors(high, low));
        return _mm256_testz_si256(errors, errors) == 0;
    }

    [[AVX2]] static void swapUnits(const char* in, char* out)
    {
        const __m256i order = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14,
                                               1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
        for (int i = 0; i < 128; i += 32) store(out + i, _mm256_shuffle_epi8(load(in + i), order));
    }

    // Four characters at a time gathered into lanes by the shuffle their starts choose,
    // their bytes last first, so that one formula makes each: the last byte's bits, then the
    // one before's six higher, then a lead of three bytes' four higher still. The starts of
    // the whole step are found first: the next four begin after clearing four of them, which
    // no load waits for.
    [[AVX2]] static std::size_t utf8ToUnits(const unsigned char* p, std::size_t length, char** out)
    {
        std::size_t i = 0;
        while (i + 64 <= length) i += utf8StepToUnits(p + i, out);
        return i;
    }

    // The characters that start in p[0, 49), and those after them that the last window
    // takes whole: 49 to 64 bytes.
    [[AVX2]] static std::size_t utf8StepToUnits(const unsigned char* p, char** out)
    {
        __m256i low = load(p), high = load(p + 32);
        if (_mm256_movemask_epi8(_mm256_or_si256(low, high)) == 0) {
            for (int i = 0; i < 64; i += 16)
                store(*out + 2 * i, _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))));
            *out += 128;
            return 64;
        }
        std::uint64_t starts = ~maskOf(continuing(low), continuing(high));
        const __m128i payload = _mm_loadu_si128(reinterpret_cast<const __m128i*>(steps_detail::kPayloadBits.bits));
        char* at = *out;
        unsigned i;
        while ((i = static_cast<unsigned>(std::countr_zero(starts))) <= 48) {
            __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            unsigned index = static_cast<unsigned>(starts >> (i + 1)) & 0xFFF;
            if (_mm_movemask_epi8(bytes) == 0) {
                store(at, _mm256_cvtepu8_epi16(bytes));
                at += 32;
                starts &= ~std::uint64_t{0} << (i + 15) << 1;
                continue;
            }
            if (steps_detail::kUtf8Gathers.taken[index] == 0) {  // a character of four bytes
                std::size_t taken = ScalarSteps::utf8Window(p + i, &at);
                starts &= ~std::uint64_t{0} << (i + taken - 1) << 1;
                continue;
            }
            __m128i lanes = _mm_shuffle_epi8(
                bytes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(steps_detail::kUtf8Gathers.shuffle[index])));
            __m128i bits = _mm_and_si128(
                lanes, _mm_shuffle_epi8(payload, _mm_and_si128(_mm_srli_epi16(lanes, 4), _mm_set1_epi8(0x0F))));
            __m128i units = _mm_or_si128(
                _mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x7F)),
                             _mm_and_si128(_mm_srli_epi32(bits, 2), _mm_set1_epi32(0x0FC0))),
                _mm_and_si128(_mm_srli_epi32(bits, 4), _mm_set1_epi32(0xF000)));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(at), _mm_packus_epi32(units, units));
            at += 8;
            for (int k = 0; k < 4; ++k) starts &= starts - 1;
        }
        *out = at;
        return i;
    }
};

#undef AVX2

#define SIDEJOIN_HAS_AVX2 1

#else

#define WITH_AVX2_STEPS
using Avx2Steps = Sse2Steps;

#endif

#else

// Without SSE2 every set is the scalar one.
#define WITH_AVX2_STEPS
using Sse2Steps = ScalarSteps;
using Avx2Steps = ScalarSteps;

#endif

// Every set, once: its kind, its steps, and the attributes a kernel over it is compiled
// with (an AVX2 kernel is compiled for AVX2, with all it calls inlined into it). Every table
// of kernels is made from this list, so a set added here is one more line, and runs in
// every kernel.
#define SIDEJOIN_STEP_SETS(SET)                      \
    SET(kScalarSteps, ScalarSteps, "scalar", )      \
    SET(kSse2Steps, Sse2Steps, "SSE2", )            \
    SET(kAvx2Steps, Avx2Steps, "AVX2", WITH_AVX2_STEPS)

#define SIDEJOIN_STEPS_KIND(kind, Steps, name, attributes) kind,
enum StepsKind : unsigned char { SIDEJOIN_STEP_SETS(SIDEJOIN_STEPS_KIND) kStepSetCount };
#undef SIDEJOIN_STEPS_KIND

// The best set this processor runs; asked of it once per run.
inline StepsKind fastestSteps()
{
#if defined(SIDEJOIN_MOST_STEPS)
    // A benchmark's build may cap the set, to measure the others on the same processor.
    constexpr StepsKind most = static_cast<StepsKind>(SIDEJOIN_MOST_STEPS);
#else
    constexpr StepsKind most = kAvx2Steps;
#endif
#if defined(SIDEJOIN_HAS_AVX2)
    bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
    StepsKind best = avx2 ? kAvx2Steps : kSse2Steps;
#elif defined(__SSE2__)
    StepsKind best = kSse2Steps;
#else
    StepsKind best = kScalarSteps;
#endif
    return best < most ? best : most;
}

// Where the first byte above 0x7F stands in p[0, length), or length: a step at a time, so
// that telling an ASCII input's encoding costs what a memchr does.
template <class Steps>
inline std::size_t firstHighByte(const char* p, std::size_t length)
{
    std::size_t i = 0;
    for (; i + 64 <= length; i += 64)
        if (Steps::holds(p + i, static_cast<char>(0x80), true)) break;  // 0x80 is high itself
    while (i < length && static_cast<unsigned char>(p[i]) < 0x80) ++i;
    return i;
}
