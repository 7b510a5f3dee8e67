// The steps the hot path is written over: ScalarSteps, Sse2Steps and Avx2Steps hold the same
// primitives, each a real implementation. Every scan, the survey of a block, the Shift-JIS
// and UTF-16 steps and the row loop take a Steps parameter and are compiled once for each
// set; the processor's best set is chosen once at run time (fastestSteps), a test may take
// any. docs/design.md explains the masks, the slack and the choice.
#pragma once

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

enum StepsKind : unsigned char { kScalarSteps, kSse2Steps, kAvx2Steps };

// What every set offers. A step is 64 bytes, or 64 UTF-16LE units (128 bytes); a mask has
// one bit per byte or unit of it, the lowest for the first.
//   bytes(p, byte)            the bytes that are byte
//   highBytes(p)              the bytes above 0x7F
//   holds(p, byte, orHigh)    whether a byte is byte, or (orHigh) above 0x7F
//   units(p, unit)            the units that are unit
//   surrogateOr(p, unit)      whether a unit is a surrogate, or unit
//   holdsUnit(p, length, unit) whether the units of p[0, length), an even length that need
//                             not be a step, hold unit; nothing past length is read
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

namespace steps_detail {

inline unsigned unitAt(const char* p, std::size_t i)
{
    return static_cast<unsigned>(static_cast<unsigned char>(p[2 * i]) |
                                 static_cast<unsigned char>(p[2 * i + 1]) << 8);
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
};

#if defined(__GNUC__)

// A function that runs an algorithm over Avx2Steps is marked WITH_AVX2_STEPS: it and all it
// calls are compiled for AVX2, inlined into it. The build's baseline stays SSE2.
#define WITH_AVX2_STEPS gnu::target("avx2"), gnu::flatten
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
};

#undef AVX2

inline StepsKind fastestSteps() { return __builtin_cpu_supports("avx2") ? kAvx2Steps : kSse2Steps; }

#else

#define WITH_AVX2_STEPS
using Avx2Steps = Sse2Steps;
inline StepsKind fastestSteps() { return kSse2Steps; }

#endif

#else

// Without SSE2 every set is the scalar one.
#define WITH_AVX2_STEPS
using Sse2Steps = ScalarSteps;
using Avx2Steps = ScalarSteps;
inline StepsKind fastestSteps() { return kScalarSteps; }

#endif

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

// The same for the set the kind names.
std::size_t firstHighByte(StepsKind steps, const char* p, std::size_t length);
