// The AVX-512 set: the AVX2 set's primitives, but for the UTF-8 kernels, where a step of 64
// bytes in one vector pays: the check of UTF-8 (7 % of two UTF-8 files' join), and UTF-8
// into units, whose units are packed by vpcompressw (9 % of UTF-8 beside UTF-16LE). The
// others, the masks of a step found at once among them, were measured no faster: the
// survey, the index and the copies of rows wait on memory, not on instructions. A kernel
// over the set is marked WITH_AVX512_STEPS (set_list.h).
#pragma once

#include <immintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>

#include "steps/avx2.h"
#include "steps/characters.h"
#include "steps/steps.h"
#include "steps/utf8_tables.h"

// AVX-512 F, BW, VL, DQ, VBMI and VBMI2, which every processor that has VBMI2 has (Ice
// Lake, Zen 4 and later), with BMI1 and BMI2.
#define SIDEJOIN_AVX512 gnu::target("avx512f,avx512bw,avx512vl,avx512dq,avx512vbmi,avx512vbmi2,bmi,bmi2")

struct Avx512Steps : Avx2Steps {
    [[SIDEJOIN_AVX512]] static __m512i load64(const void* p) { return _mm512_loadu_si512(p); }
    [[SIDEJOIN_AVX512]] static void store64(void* p, __m512i v) { _mm512_storeu_si512(p, v); }

    [[SIDEJOIN_AVX512]] static void widen(const unsigned char* in, char* out)
    {
        for (int i = 0; i < 2; ++i)
            store64(out + 64 * i, _mm512_cvtepu8_epi16(_mm256_loadu_si256(
                                      reinterpret_cast<const __m256i*>(in + 32 * i))));
    }

    // The bytes of v as they stand n places on: the last n of previous, then v's. The shift
    // works within each 128-bit lane, so the lane before each is put beside it.
    template <int n>
    [[SIDEJOIN_AVX512]] static __m512i shifted64(__m512i v, __m512i previous)
    {
        // The zero-masked forms: GCC's plain ones start from an undefined vector it warns of.
        return _mm512_alignr_epi8(v, _mm512_maskz_alignr_epi64(0xFF, v, previous, 6), 16 - n);
    }

    [[SIDEJOIN_AVX512]] static __m512i lookUp64(const utf8_tables::NibbleTable& table, __m512i nibbles)
    {
        __m128i lane = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.bits));
        return _mm512_shuffle_epi8(_mm512_maskz_broadcast_i32x4(0xFFFF, lane), nibbles);
    }

    // As the AVX2 set finds them (Avx2Steps::utf8Errors), a step at once.
    [[SIDEJOIN_AVX512]] static __m512i utf8Errors(__m512i v, __m512i previous)
    {
        const __m512i low = _mm512_set1_epi8(0x0F);
        __m512i first = shifted64<1>(v, previous);
        __m512i pairs = _mm512_and_si512(
            _mm512_and_si512(lookUp64(utf8_tables::kFirstHigh, _mm512_and_si512(_mm512_srli_epi16(first, 4), low)),
                             lookUp64(utf8_tables::kFirstLow, _mm512_and_si512(first, low))),
            lookUp64(utf8_tables::kSecondHigh, _mm512_and_si512(_mm512_srli_epi16(v, 4), low)));
        __m512i third = _mm512_subs_epu8(shifted64<2>(v, previous), _mm512_set1_epi8(0xE0 - 0x80));
        __m512i fourth = _mm512_subs_epu8(shifted64<3>(v, previous), _mm512_set1_epi8(0xF0 - 0x80));
        __m512i wanted = _mm512_and_si512(_mm512_or_si512(third, fourth),
                                          _mm512_set1_epi8(static_cast<char>(utf8_tables::kTwoContinuations)));
        return _mm512_xor_si512(pairs, wanted);
    }

    [[SIDEJOIN_AVX512]] static __m512i beforeStep(std::uint32_t before)
    {
        return _mm512_inserti32x4(_mm512_setzero_si512(),
                                  _mm_set_epi32(static_cast<int>(before), 0, 0, 0), 3);
    }

    [[SIDEJOIN_AVX512]] static bool holdsBadUtf8(const unsigned char* p, std::uint32_t before)
    {
        __m512i v = load64(p);
        if (_mm512_movepi8_mask(v) == 0) return utf8_tables::wantsContinuation(before);
        return _mm512_test_epi8_mask(utf8Errors(v, beforeStep(before)), _mm512_set1_epi8(-1)) != 0;
    }

    [[SIDEJOIN_AVX512]] static bool holdsBadUtf8InFour(const unsigned char* p, std::uint32_t before)
    {
        __m512i steps[4];
        __m512i any = _mm512_setzero_si512();
        for (int i = 0; i < 4; ++i) {
            steps[i] = load64(p + 64 * i);
            any = _mm512_or_si512(any, steps[i]);
        }
        if (_mm512_movepi8_mask(any) == 0) return utf8_tables::wantsContinuation(before);
        __m512i previous = beforeStep(before), errors = _mm512_setzero_si512();
        for (int i = 0; i < 4; ++i) {
            errors = _mm512_or_si512(errors, utf8Errors(steps[i], previous));
            previous = steps[i];
        }
        return _mm512_test_epi8_mask(errors, errors) != 0;
    }

    // A step at a time (utf8StepToUnits), while a whole step is left.
    [[SIDEJOIN_AVX512]] static std::size_t utf8ToUnits(const unsigned char* p, std::size_t length, char** out)
    {
        std::size_t i = 0;
        while (i + 64 <= length) i += utf8StepToUnits(p + i, out);
        return i;
    }

    // The units of the 32 characters that may start at p[0, 32), each made as if one began
    // at every byte: as one byte, as a lead of two, or of three.
    // The units of the 32 characters that may start at the bytes of a step's half, each
    // made as if one began at every byte: as one byte, as a lead of two, or of three. The
    // step's bytes one and two places on (bytes, second, third) are the step's own: none
    // past it is read.
    [[SIDEJOIN_AVX512]] static __m512i widened(__m512i v, int half)
    {
        return _mm512_cvtepu8_epi16(half == 0 ? _mm512_maskz_extracti64x4_epi64(0xF, v, 0)
                                               : _mm512_maskz_extracti64x4_epi64(0xF, v, 1));
    }

    [[SIDEJOIN_AVX512]] static __m512i unitsAtEveryByte(__m512i bytes, __m512i second, __m512i third, int half)
    {
        const __m512i six = _mm512_set1_epi16(0x3F);
        __m512i first = widened(bytes, half);
        __m512i next = _mm512_and_si512(widened(second, half), six);
        __m512i last = _mm512_and_si512(widened(third, half), six);
        __m512i two = _mm512_or_si512(_mm512_slli_epi16(_mm512_and_si512(first, _mm512_set1_epi16(0x1F)), 6), next);
        __m512i three = _mm512_or_si512(_mm512_or_si512(_mm512_slli_epi16(first, 12), _mm512_slli_epi16(next, 6)),
                                        last);
        __mmask32 ascii = _mm512_cmplt_epu16_mask(first, _mm512_set1_epi16(0x80));
        __mmask32 ofTwo = _mm512_cmplt_epu16_mask(first, _mm512_set1_epi16(0xE0));
        return _mm512_mask_blend_epi16(ascii, _mm512_mask_blend_epi16(ofTwo, three, two), first);
    }

    // The characters that start in p[0, 62): the units each byte would start, kept where a
    // character starts and packed together (vpcompressw). A step with a character of four
    // bytes takes the AVX2 set's gathers; one of ASCII is widened whole.
    [[SIDEJOIN_AVX512]] static std::size_t utf8StepToUnits(const unsigned char* p, char** out)
    {
        __m512i bytes = load64(p);
        if (_mm512_movepi8_mask(bytes) == 0) {
            widen(p, *out);
            *out += 128;
            return 64;
        }
        if (_mm512_cmpge_epu8_mask(bytes, _mm512_set1_epi8(static_cast<char>(0xF0))) != 0)
            return Avx2Steps::utf8StepByGathers(p, out);
        // 0x80 to 0xBF are the signed bytes below -64: continuations.
        std::uint64_t starts = ~_mm512_cmplt_epi8_mask(bytes, _mm512_set1_epi8(-64));
        std::uint64_t taken = starts & ((std::uint64_t{1} << 62) - 1);
        // The step's bytes one and two places on, by a permutation (VBMI): the last ones,
        // which would come from past the step, zero.
        __m512i order = _mm512_set_epi64(0x3F3E3D3C3B3A3938, 0x3736353433323130, 0x2F2E2D2C2B2A2928,
                                         0x2726252423222120, 0x1F1E1D1C1B1A1918, 0x1716151413121110,
                                         0x0F0E0D0C0B0A0908, 0x0706050403020100);
        __m512i one = _mm512_set1_epi8(1);
        __m512i second = _mm512_maskz_permutexvar_epi8(~(std::uint64_t{1} << 63), _mm512_add_epi8(order, one), bytes);
        __m512i third = _mm512_maskz_permutexvar_epi8(~(std::uint64_t{3} << 62),
                                                      _mm512_add_epi8(order, _mm512_add_epi8(one, one)), bytes);
        char* at = *out;
        for (int half = 0; half < 2; ++half) {
            auto kept = static_cast<__mmask32>(taken >> (32 * half));
            store64(at, _mm512_maskz_compress_epi16(kept, unitsAtEveryByte(bytes, second, third, half)));
            at += 2 * std::popcount(static_cast<std::uint32_t>(kept));
        }
        *out = at;
        // The next step starts at the first character not taken.
        return (starts >> 62 & 1) != 0 ? 62 : (starts >> 63) != 0 ? 63 : 64;
    }
};

#undef SIDEJOIN_AVX512
