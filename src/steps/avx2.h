// The AVX2 set: 32 bytes a vector, two to a step, for AVX2 with BMI1 and PCLMULQDQ, which
// every processor with AVX2 has (clearing the lowest bit of a mask, as the loops over
// characters and line ends do, takes one instruction; a carry-less multiplication turns a
// mask of quotes into what stands inside them). Each primitive carries the set's region's target, so
// that it compiles alike in its region (join/kernels_avx2.cc) and in a test that compares
// it with the others from anywhere.
#pragma once

#include <immintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>

#include "steps/characters.h"
#include "steps/shared.h"
#include "steps/steps.h"
#include "steps/utf8_tables.h"

#define SIDEJOIN_AVX2 gnu::target(SIDEJOIN_AVX2_TARGET)

struct Avx2Steps {
    [[SIDEJOIN_AVX2]] static __m256i load(const void* p)
    {
        return _mm256_loadu_si256(static_cast<const __m256i*>(p));
    }
    [[SIDEJOIN_AVX2]] static void store(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
    // The top bits of the bytes of a step's two halves, low and high: the step's mask.
    [[SIDEJOIN_AVX2]] static std::uint64_t stepMask(__m256i low, __m256i high)
    {
        auto lowBits = static_cast<unsigned>(_mm256_movemask_epi8(low));
        auto highBits = static_cast<unsigned>(_mm256_movemask_epi8(high));
        return lowBits | static_cast<std::uint64_t>(highBits) << 32;
    }

    [[SIDEJOIN_AVX2]] static std::uint64_t bytes(const char* p, char byte)
    {
        const __m256i wanted = _mm256_set1_epi8(byte);
        return stepMask(_mm256_cmpeq_epi8(load(p), wanted), _mm256_cmpeq_epi8(load(p + 32), wanted));
    }

    [[SIDEJOIN_AVX2]] static std::uint64_t highBytes(const char* p) { return stepMask(load(p), load(p + 32)); }

    [[SIDEJOIN_AVX2]] static bool holds(const char* p, char byte, bool orHigh)
    {
        const __m256i wanted = _mm256_set1_epi8(byte);
        __m256i low = load(p), high = load(p + 32);
        __m256i found = _mm256_or_si256(_mm256_cmpeq_epi8(low, wanted), _mm256_cmpeq_epi8(high, wanted));
        if (orHigh) found = _mm256_or_si256(found, _mm256_or_si256(low, high));
        return _mm256_movemask_epi8(found) != 0;
    }

    [[SIDEJOIN_AVX2]] static bool holdsEither(const char* p, char byte, char other, bool orHigh)
    {
        const __m256i wanted = _mm256_set1_epi8(byte), otherWanted = _mm256_set1_epi8(other);
        __m256i low = load(p), high = load(p + 32);
        __m256i found = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi8(low, wanted), _mm256_cmpeq_epi8(high, wanted)),
            _mm256_or_si256(_mm256_cmpeq_epi8(low, otherWanted), _mm256_cmpeq_epi8(high, otherWanted)));
        if (orHigh) found = _mm256_or_si256(found, _mm256_or_si256(low, high));
        return _mm256_movemask_epi8(found) != 0;
    }

    // Packing works within each 128-bit half: the permutation puts the units back in order.
    [[SIDEJOIN_AVX2]] static std::uint64_t units(const char* p, std::uint16_t unit)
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

    [[SIDEJOIN_AVX2]] static __m256i surrogates(__m256i units)
    {
        return _mm256_cmpeq_epi16(
            _mm256_and_si256(units, _mm256_set1_epi16(static_cast<short>(kSurrogateMask))),
            _mm256_set1_epi16(static_cast<short>(kSurrogateBase)));
    }

    [[SIDEJOIN_AVX2]] static bool surrogateOr(const char* p, std::uint16_t unit)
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

    [[SIDEJOIN_AVX2]] static bool holdsUnit(const char* p, std::size_t length, std::uint16_t unit)
    {
        const __m256i wanted = _mm256_set1_epi16(static_cast<short>(unit));
        __m256i found = _mm256_setzero_si256();
        std::size_t i = 0;
        for (; i + 32 <= length; i += 32)
            found = _mm256_or_si256(found, _mm256_cmpeq_epi16(load(p + i), wanted));
        if (_mm256_testz_si256(found, found) == 0) return true;
        // Fewer than 32 bytes left: 16 of them at once, where there are, then one by one.
        if (i + 16 <= length) {
            __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(half, _mm_set1_epi16(static_cast<short>(unit)))) != 0)
                return true;
            i += 16;
        }
        return holdsUnitOneByOne(p + i, length - i, unit);
    }

    [[SIDEJOIN_AVX2]] static bool holdsByte(const char* p, std::size_t length, char byte)
    {
        return holdsByteInFourSteps<Avx2Steps>(p, length, byte);
    }

    [[SIDEJOIN_AVX2]] static __m256i inRange(__m256i bytes, ByteRange range)
    {
        __m256i from = _mm256_sub_epi8(bytes, _mm256_set1_epi8(static_cast<char>(range.first)));
        return _mm256_cmpeq_epi8(
            _mm256_min_epu8(from, _mm256_set1_epi8(static_cast<char>(range.last - range.first))), from);
    }

    [[SIDEJOIN_AVX2]] static __m256i leads(__m256i bytes)
    {
        return _mm256_or_si256(inRange(bytes, kShiftJisLeads[0]), inRange(bytes, kShiftJisLeads[1]));
    }

    [[SIDEJOIN_AVX2]] static std::uint64_t leadCandidates(const unsigned char* p, bool* ascii)
    {
        __m256i low = load(p), high = load(p + 32);
        *ascii = _mm256_movemask_epi8(_mm256_or_si256(low, high)) == 0;
        return stepMask(leads(low), leads(high));
    }

    [[SIDEJOIN_AVX2]] static void widen(const unsigned char* in, char* out)
    {
        for (int i = 0; i < 4; ++i)
            store(out + 32 * i, _mm256_cvtepu8_epi16(_mm_loadu_si128(
                                    reinterpret_cast<const __m128i*>(in + 16 * i))));
    }

    [[SIDEJOIN_AVX2]] static bool copyUnits(const unsigned char* in, char* out, bool bigEndian)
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

    // A window in a register, as every set holds one.
    struct Held {
        __m256i bytes;
    };
    [[SIDEJOIN_AVX2]] static Held hold(const char* p) { return {load(p)}; }
    [[SIDEJOIN_AVX2]] static void put(char* p, Held held) { store(p, held.bytes); }
    // Opaque, so that a loop keeps it in a register rather than make it again at every use
    // (docs/design.md, the regions).
    [[SIDEJOIN_AVX2]] static Held spread(char byte)
    {
        __m256i v = _mm256_set1_epi8(byte);
        asm("" : "+x"(v));
        return {v};
    }
    [[SIDEJOIN_AVX2]] static std::uint32_t matches(Held window, Held wanted)
    {
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(window.bytes, wanted.bytes)));
    }

    [[SIDEJOIN_AVX2]] static void copyStretch(char* out, const char* in)
    {
        for (std::size_t i = 0; i < kStretchCopy; i += 32) store(out + i, load(in + i));
    }

    [[SIDEJOIN_AVX2]] static void copyLine(char* out, const char* in, std::size_t size)
    {
        store(out, load(in));
        if (size > kLineWindow) [[unlikely]]
            for (std::size_t i = kLineWindow; i < kStretchCopy; i += 32) store(out + i, load(in + i));
    }

    [[SIDEJOIN_AVX2]] static std::uint32_t window(const char* p, char byte)
    {
        return static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(load(p), _mm256_set1_epi8(byte))));
    }

    [[SIDEJOIN_AVX2]] static std::uint32_t copyWindow(char* out, const char* in)
    {
        __m256i bytes = load(in);
        store(out, bytes);
        return static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\n'))));
    }

    // 0x80 to 0xBF are the signed bytes below -64.
    [[SIDEJOIN_AVX2]] static __m256i continuing(__m256i bytes)
    {
        return _mm256_cmpgt_epi8(_mm256_set1_epi8(-64), bytes);
    }

    // The bytes of v as they stand n places on: the last n of previous, then v's. The
    // shift works within each 128-bit half, so the half before each is put beside it.
    template <int n>
    [[SIDEJOIN_AVX2]] static __m256i shifted(__m256i v, __m256i previous)
    {
        return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(previous, v, 0x21), 16 - n);
    }

    [[SIDEJOIN_AVX2]] static __m256i lookUp(const utf8_tables::NibbleTable& table, __m256i nibbles)
    {
        __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.bits));
        return _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(half), nibbles);
    }

    // The pair errors by their nibbles; then the two continuations, where the bytes two
    // and three before want them (the saturating subtraction leaves the top bit of a byte
    // at least E0, or F0), cancel out.
    [[SIDEJOIN_AVX2]] static __m256i utf8Errors(__m256i v, __m256i previous)
    {
        const __m256i low = _mm256_set1_epi8(0x0F);
        __m256i first = shifted<1>(v, previous);
        __m256i pairs = _mm256_and_si256(
            _mm256_and_si256(lookUp(utf8_tables::kFirstHigh, _mm256_and_si256(_mm256_srli_epi16(first, 4), low)),
                             lookUp(utf8_tables::kFirstLow, _mm256_and_si256(first, low))),
            lookUp(utf8_tables::kSecondHigh, _mm256_and_si256(_mm256_srli_epi16(v, 4), low)));
        __m256i third = _mm256_subs_epu8(shifted<2>(v, previous), _mm256_set1_epi8(0xE0 - 0x80));
        __m256i fourth = _mm256_subs_epu8(shifted<3>(v, previous), _mm256_set1_epi8(0xF0 - 0x80));
        __m256i wanted = _mm256_and_si256(_mm256_or_si256(third, fourth),
                                          _mm256_set1_epi8(static_cast<char>(utf8_tables::kTwoContinuations)));
        return _mm256_xor_si256(pairs, wanted);
    }

    [[SIDEJOIN_AVX2]] static bool holdsBadUtf8(const unsigned char* p, std::uint32_t before)
    {
        __m256i low = load(p), high = load(p + 32);
        if (_mm256_movemask_epi8(_mm256_or_si256(low, high)) == 0)
            return utf8_tables::wantsContinuation(before);
        __m256i previous = _mm256_set_epi32(static_cast<int>(before), 0, 0, 0, 0, 0, 0, 0);
        __m256i errors = _mm256_or_si256(utf8Errors(low, previous), utf8Errors(high, low));
        return _mm256_testz_si256(errors, errors) == 0;
    }

    // Eight halves in a row, each checked after the one before it, held in a register;
    // their errors or-ed, asked once.
    [[SIDEJOIN_AVX2]] static bool holdsBadUtf8InFour(const unsigned char* p, std::uint32_t before)
    {
        __m256i halves[8];
        __m256i any = _mm256_setzero_si256();
        for (int i = 0; i < 8; ++i) {
            halves[i] = load(p + 32 * i);
            any = _mm256_or_si256(any, halves[i]);
        }
        if (_mm256_movemask_epi8(any) == 0) return utf8_tables::wantsContinuation(before);
        __m256i previous = _mm256_set_epi32(static_cast<int>(before), 0, 0, 0, 0, 0, 0, 0);
        __m256i errors = _mm256_setzero_si256();
        for (int i = 0; i < 8; ++i) {
            errors = _mm256_or_si256(errors, utf8Errors(halves[i], previous));
            previous = halves[i];
        }
        return _mm256_testz_si256(errors, errors) == 0;
    }

    // By a carry-less multiplication with all ones.
    [[SIDEJOIN_AVX2]] static std::uint64_t prefixXor(std::uint64_t bits)
    {
        __m128i product = _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<long long>(bits)), _mm_set1_epi8(-1), 0);
        return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
    }

    [[SIDEJOIN_AVX2]] static void swapUnits(const char* in, char* out)
    {
        const __m256i order = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14,
                                               1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
        for (int i = 0; i < 128; i += 32) store(out + i, _mm256_shuffle_epi8(load(in + i), order));
    }

    // A step at a time (utf8StepToUnits), while a whole step is left.
    [[SIDEJOIN_AVX2]] static std::size_t utf8ToUnits(const unsigned char* p, std::size_t length, char** out)
    {
        std::size_t i = 0;
        while (i + 64 <= length) i += utf8StepToUnits(p + i, out);
        return i;
    }

    // The units of the 16 characters that may start at the bytes of v, each made as if one
    // began at every byte: as one byte, as a lead of two, or of three; next holds the bytes
    // after v. No byte past them is read.
    [[SIDEJOIN_AVX2]] static __m256i unitsAtEveryByte(__m128i v, __m128i next)
    {
        const __m256i six = _mm256_set1_epi16(0x3F);
        __m256i first = _mm256_cvtepu8_epi16(v);
        __m256i second = _mm256_and_si256(_mm256_cvtepu8_epi16(_mm_alignr_epi8(next, v, 1)), six);
        __m256i third = _mm256_and_si256(_mm256_cvtepu8_epi16(_mm_alignr_epi8(next, v, 2)), six);
        __m256i two = _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(first, _mm256_set1_epi16(0x1F)), 6),
                                      second);
        __m256i three = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(first, 12),
                                                        _mm256_slli_epi16(second, 6)),
                                        third);
        // The bytes are below 0x100: a signed comparison of units tells them apart.
        __m256i ascii = _mm256_cmpgt_epi16(_mm256_set1_epi16(0x80), first);
        __m256i ofTwo = _mm256_cmpgt_epi16(_mm256_set1_epi16(0xE0), first);
        return _mm256_blendv_epi8(_mm256_blendv_epi8(three, two, ofTwo), first, ascii);
    }

    // Eight units packed to out, those that bits keep; the bytes put.
    [[SIDEJOIN_AVX2]] static std::size_t packUnits(__m128i units, unsigned bits, char* out)
    {
        __m128i order = _mm_loadu_si128(reinterpret_cast<const __m128i*>(utf8_tables::kUnitPacks.shuffle[bits]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(units, order));
        return 2 * static_cast<std::size_t>(std::popcount(bits));
    }

    // The characters that start in p[0, 62): the units each byte would start, kept where a
    // character starts and packed eight at a time (kUnitPacks). A step with a character of
    // four bytes takes the gathers (utf8StepByGathers); one of ASCII is widened whole.
    [[SIDEJOIN_AVX2]] static std::size_t utf8StepToUnits(const unsigned char* p, char** out)
    {
        __m256i low = load(p), high = load(p + 32);
        __m128i quarters[5] = {_mm256_castsi256_si128(low), _mm256_extracti128_si256(low, 1),
                               _mm256_castsi256_si128(high), _mm256_extracti128_si256(high, 1),
                               _mm_setzero_si128()};
        if (_mm256_movemask_epi8(_mm256_or_si256(low, high)) == 0) {
            for (int i = 0; i < 4; ++i) store(*out + 32 * i, _mm256_cvtepu8_epi16(quarters[i]));
            *out += 128;
            return 64;
        }
        // A lead of four bytes, F0 or above, in either half.
        __m256i longest = _mm256_max_epu8(low, high);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(longest, _mm256_set1_epi8(static_cast<char>(0xF0))),
                                                   longest)) != 0)
            return utf8StepByGathers(p, out);
        std::uint64_t starts = ~stepMask(continuing(low), continuing(high));
        std::uint64_t taken = starts & ((std::uint64_t{1} << 62) - 1);
        char* at = *out;
        for (int i = 0; i < 4; ++i) {
            // The last quarter's next bytes are past the step: the characters there that
            // would read them are not taken.
            __m256i units = unitsAtEveryByte(quarters[i], quarters[i + 1]);
            auto bits = static_cast<unsigned>(taken >> (16 * i));
            at += packUnits(_mm256_castsi256_si128(units), bits & 0xFF, at);
            at += packUnits(_mm256_extracti128_si256(units, 1), bits >> 8 & 0xFF, at);
        }
        *out = at;
        // The next step starts at the first character not taken.
        return (starts >> 62 & 1) != 0 ? 62 : (starts >> 63) != 0 ? 63 : 64;
    }

    // The characters that start in p[0, 49), and those after them that the last group
    // takes whole: 49 to 64 bytes. Four characters at a time gathered into 32-bit slots by the
    // shuffle their starts choose, their bytes last first, so that one formula makes each:
    // the last byte's bits, then the one before's six higher, then a lead of three bytes'
    // four higher still. The starts of the whole step are found first: the next four begin
    // after clearing four of them, which no load waits for.
    [[SIDEJOIN_AVX2]] static std::size_t utf8StepByGathers(const unsigned char* p, char** out)
    {
        __m256i low = load(p), high = load(p + 32);
        std::uint64_t starts = ~stepMask(continuing(low), continuing(high));
        const __m128i payload = _mm_loadu_si128(reinterpret_cast<const __m128i*>(utf8_tables::kPayloadBits.bits));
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
            if (utf8_tables::kUtf8Gathers.taken[index] == 0) {  // a character of four bytes
                std::size_t taken = utf8Group(p + i, &at);
                starts &= ~std::uint64_t{0} << (i + taken - 1) << 1;
                continue;
            }
            __m128i slots = _mm_shuffle_epi8(
                bytes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(utf8_tables::kUtf8Gathers.shuffle[index])));
            __m128i bits = _mm_and_si128(
                slots, _mm_shuffle_epi8(payload, _mm_and_si128(_mm_srli_epi16(slots, 4), _mm_set1_epi8(0x0F))));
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

#undef SIDEJOIN_AVX2
