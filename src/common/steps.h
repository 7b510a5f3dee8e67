// The inner loops of every join, in 16-byte vectors where the processor has them (32-byte
// ones where it has AVX2, below): finding the LFs (and CRs) of a block 64 bytes or 64
// UTF-16 units at a time, and copying short lines in one fixed stretch.
// Both may read up to kScanSlack bytes past the data they are given, so every buffer
// used this way keeps that many spare bytes beyond its data.
// Any change here is measured with bench/run beside cat and paste; bench/README.md has the
// figures and what each step of this design bought.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

// One short stretch may start at the data's last byte.
constexpr std::size_t kScanSlack = 128;
// What copyShortStretch moves at once: most lines are shorter, so most take one fixed copy.
constexpr std::size_t kStretchCopy = kScanSlack;

#if defined(__SSE2__)

// One bit per byte of p[0, 64), set where the byte is the one given.
inline std::uint64_t byteMask(const char* p, char byte)
{
    const __m128i wanted = _mm_set1_epi8(byte);
    std::uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        mask |= static_cast<std::uint64_t>(
                    static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted))))
                << (16 * i);
    }
    return mask;
}

// One bit per byte of p[0, 64), set where the byte is above 0x7F.
inline std::uint64_t highByteMask(const char* p)
{
    std::uint64_t mask = 0;
    for (int i = 0; i < 4; ++i)
        mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)))))
                << (16 * i);
    return mask;
}

// Whether p[0, 64) holds the byte given, or (orHigh) a byte above 0x7F: the top bits of
// the comparisons and of the bytes themselves, in one mask.
inline bool holdsByte(const char* p, char byte, bool orHigh)
{
    const __m128i wanted = _mm_set1_epi8(byte);
    __m128i found = _mm_setzero_si128();
    for (int i = 0; i < 64; i += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, wanted));
        if (orHigh) found = _mm_or_si128(found, bytes);
    }
    return _mm_movemask_epi8(found) != 0;
}

// One bit per UTF-16LE unit of p[0, 128), set where it is the one given. The comparisons
// of two vectors are packed into one, a byte a unit: half the mask moves of a byte mask.
inline std::uint64_t unitMask(const char* p, std::uint16_t unit)
{
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(unit));
    std::uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        const char* at = p + 32 * i;
        __m128i low = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), wanted);
        __m128i high =
            _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16)), wanted);
        mask |= static_cast<std::uint64_t>(static_cast<unsigned>(
                    _mm_movemask_epi8(_mm_packs_epi16(low, high))))
                << (16 * i);
    }
    return mask;
}

// Whether the UTF-16LE units of p[0, length), an even length, hold the one given: cheaper
// than their mask where the answer is mostly no.
inline bool holdsUnit(const char* p, std::size_t length, std::uint16_t unit)
{
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(unit));
    __m128i found = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 16 <= length; i += 16)
        found = _mm_or_si128(found, _mm_cmpeq_epi16(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), wanted));
    if (_mm_movemask_epi8(found) != 0) return true;
    for (; i + 1 < length; i += 2)
        if ((static_cast<unsigned char>(p[i]) | static_cast<unsigned char>(p[i + 1]) << 8) == unit)
            return true;
    return false;
}

// Whether a UTF-16LE unit of p[0, 128) is a surrogate or the one given: what a block of
// units is checked for in the step that finds its line ends, so that it is read once.
inline bool holdsSurrogateOr(const char* p, std::uint16_t unit)
{
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(unit));
    const __m128i top = _mm_set1_epi16(-2048), surrogate = _mm_set1_epi16(-10240);  // F800, D800
    __m128i found = _mm_setzero_si128();
    for (int i = 0; i < 128; i += 16) {
        __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        found = _mm_or_si128(found, _mm_or_si128(_mm_cmpeq_epi16(units, wanted),
                                                 _mm_cmpeq_epi16(_mm_and_si128(units, top), surrogate)));
    }
    return _mm_movemask_epi8(found) != 0;
}

// Copies kStretchCopy bytes, whatever part of them the caller wants.
inline void copyShortStretch(char* out, const char* in)
{
    for (std::size_t i = 0; i < kStretchCopy; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
}

// One bit per byte of p[0, 32), set where the byte is the one given.
inline std::uint32_t windowMask(__m128i low, __m128i high, char byte)
{
    const __m128i wanted = _mm_set1_epi8(byte);
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, wanted))) |
           static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, wanted))) << 16;
}

inline std::uint32_t windowMask(const char* p, char byte)
{
    return windowMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), byte);
}

// Copies 32 bytes and tells which of them are LFs, a bit each.
inline std::uint32_t copyLineWindow(char* out, const char* in)
{
    __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), high);
    return windowMask(low, high, '\n');
}

// Copies size bytes, at most kStretchCopy: 32 in one fixed copy, the rest of the stretch
// only where the line is longer. For inputs of short lines, where that is seldom.
inline void copyShortLine(char* out, const char* in, std::size_t size)
{
    for (std::size_t i = 0; i < 32; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
    if (size > 32) [[unlikely]]
        for (std::size_t i = 32; i < kStretchCopy; i += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
}

// Where the first byte above 0x7F stands in p[0, length), or length: 64 bytes a step, so
// that telling an ASCII input's encoding costs what a memchr does.
inline std::size_t firstHighByte(const char* p, std::size_t length)
{
    std::size_t i = 0;
    for (; i + 64 <= length; i += 64) {
        __m128i any = _mm_or_si128(
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16))),
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 32)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 48))));
        if (_mm_movemask_epi8(any) != 0) break;
    }
    while (i < length && static_cast<unsigned char>(p[i]) < 0x80) ++i;
    return i;
}

#else

inline std::uint64_t byteMask(const char* p, char byte)
{
    std::uint64_t mask = 0;
    for (int i = 0; i < 64; ++i) mask |= static_cast<std::uint64_t>(p[i] == byte) << i;
    return mask;
}

inline std::uint64_t highByteMask(const char* p)
{
    std::uint64_t mask = 0;
    for (int i = 0; i < 64; ++i) mask |= static_cast<std::uint64_t>((p[i] & 0x80) != 0) << i;
    return mask;
}

inline bool holdsByte(const char* p, char byte, bool orHigh)
{
    for (int i = 0; i < 64; ++i)
        if (p[i] == byte || (orHigh && (p[i] & 0x80) != 0)) return true;
    return false;
}

inline std::uint64_t unitMask(const char* p, std::uint16_t unit)
{
    std::uint64_t mask = 0;
    for (int i = 0; i < 64; ++i)
        mask |= static_cast<std::uint64_t>((static_cast<unsigned char>(p[2 * i]) |
                                            static_cast<unsigned char>(p[2 * i + 1]) << 8) == unit)
                << i;
    return mask;
}

inline bool holdsUnit(const char* p, std::size_t length, std::uint16_t unit)
{
    for (std::size_t i = 0; i + 1 < length; i += 2)
        if ((static_cast<unsigned char>(p[i]) | static_cast<unsigned char>(p[i + 1]) << 8) == unit)
            return true;
    return false;
}

inline bool holdsSurrogateOr(const char* p, std::uint16_t unit)
{
    for (int i = 0; i < 128; i += 2) {
        unsigned u = static_cast<unsigned char>(p[i]) | static_cast<unsigned char>(p[i + 1]) << 8;
        if (u == unit || (u & 0xF800) == 0xD800) return true;
    }
    return false;
}

inline void copyShortStretch(char* out, const char* in) { std::memcpy(out, in, kStretchCopy); }

inline void copyShortLine(char* out, const char* in, std::size_t size)
{
    std::memcpy(out, in, size);
}

inline std::uint32_t windowMask(const char* p, char byte)
{
    std::uint32_t mask = 0;
    for (int i = 0; i < 32; ++i) mask |= static_cast<std::uint32_t>(p[i] == byte) << i;
    return mask;
}

inline std::uint32_t copyLineWindow(char* out, const char* in)
{
    std::memcpy(out, in, 32);
    return windowMask(in, '\n');
}

inline std::size_t firstHighByte(const char* p, std::size_t length)
{
    std::size_t i = 0;
    while (i < length && static_cast<unsigned char>(p[i]) < 0x80) ++i;
    return i;
}

#endif

// The steps of the line-end scans, as above; where the processor has AVX2 (told at run
// time: the build's baseline is SSE2), in 32-byte vectors, with half the instructions. A
// scan that uses Avx2Steps is marked SCAN_WITH_AVX2: it and all it calls are compiled for
// AVX2, inlined.
struct Sse2Steps {
    static void copyStretch(char* out, const char* in) { copyShortStretch(out, in); }
    static void copyLine(char* out, const char* in, std::size_t size)
    {
        copyShortLine(out, in, size);
    }
    static std::uint64_t bytes(const char* p, char byte) { return byteMask(p, byte); }
    static std::uint64_t highBytes(const char* p) { return highByteMask(p); }
    static bool holds(const char* p, char byte, bool orHigh) { return holdsByte(p, byte, orHigh); }
    static std::uint64_t units(const char* p, std::uint16_t unit) { return unitMask(p, unit); }
    static bool surrogateOr(const char* p, std::uint16_t unit)
    {
        return holdsSurrogateOr(p, unit);
    }
};

#if defined(__SSE2__) && defined(__GNUC__)

#define SCAN_WITH_AVX2 gnu::target("avx2"), gnu::flatten

struct Avx2Steps {
    [[gnu::target("avx2")]] static void copyStretch(char* out, const char* in)
    {
        for (std::size_t i = 0; i < kStretchCopy; i += 32)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i)));
    }

    [[gnu::target("avx2")]] static void copyLine(char* out, const char* in, std::size_t size)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)));
        if (size > 32) [[unlikely]]
            for (std::size_t i = 32; i < kStretchCopy; i += 32)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i)));
    }

    [[gnu::target("avx2")]] static std::uint64_t bytes(const char* p, char byte)
    {
        const __m256i wanted = _mm256_set1_epi8(byte);
        __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        auto lowBits = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, wanted)));
        auto highBits = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, wanted)));
        return lowBits | static_cast<std::uint64_t>(highBits) << 32;
    }

    [[gnu::target("avx2")]] static std::uint64_t highBytes(const char* p)
    {
        auto low = static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))));
        auto high = static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32))));
        return low | static_cast<std::uint64_t>(high) << 32;
    }

    [[gnu::target("avx2")]] static bool holds(const char* p, char byte, bool orHigh)
    {
        const __m256i wanted = _mm256_set1_epi8(byte);
        __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        __m256i found = _mm256_or_si256(_mm256_cmpeq_epi8(low, wanted), _mm256_cmpeq_epi8(high, wanted));
        if (orHigh) found = _mm256_or_si256(found, _mm256_or_si256(low, high));
        return _mm256_movemask_epi8(found) != 0;
    }

    // Packing works within each 128-bit half: the permutation puts the units back in order.
    [[gnu::target("avx2")]] static std::uint64_t units(const char* p, std::uint16_t unit)
    {
        const __m256i wanted = _mm256_set1_epi16(static_cast<short>(unit));
        std::uint64_t mask = 0;
        for (int i = 0; i < 2; ++i) {
            const char* at = p + 64 * i;
            __m256i low =
                _mm256_cmpeq_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), wanted);
            __m256i high = _mm256_cmpeq_epi16(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32)), wanted);
            __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi16(low, high), 0xD8);
            mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(packed)))
                    << (32 * i);
        }
        return mask;
    }

    [[gnu::target("avx2")]] static bool surrogateOr(const char* p, std::uint16_t unit)
    {
        const __m256i wanted = _mm256_set1_epi16(static_cast<short>(unit));
        const __m256i top = _mm256_set1_epi16(-2048), surrogate = _mm256_set1_epi16(-10240);
        __m256i found = _mm256_setzero_si256();
        for (int i = 0; i < 128; i += 32) {
            __m256i units = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
            found = _mm256_or_si256(
                found, _mm256_or_si256(_mm256_cmpeq_epi16(units, wanted),
                                       _mm256_cmpeq_epi16(_mm256_and_si256(units, top), surrogate)));
        }
        return _mm256_testz_si256(found, found) == 0;
    }
};

inline bool processorHasAvx2() { return __builtin_cpu_supports("avx2"); }

#else

#define SCAN_WITH_AVX2
using Avx2Steps = Sse2Steps;
inline bool processorHasAvx2() { return false; }

#endif
