// The AVX-512 set: 64 bytes a vector, one to a step, and comparisons that give a step's
// mask at once. It takes the AVX2 set's primitives where a wider vector does not pay (the
// windows of 32 bytes, the UTF-8 check) and has its own where it does. A kernel over it is
// marked WITH_AVX512_STEPS (set_list.h).
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "steps/avx2.h"
#include "steps/characters.h"
#include "steps/steps.h"

// AVX-512 F, BW, VL, DQ and VBMI2, which every processor that has VBMI2 has (Ice Lake,
// Zen 4 and later), with BMI1 and BMI2.
#define SIDEJOIN_AVX512 gnu::target("avx512f,avx512bw,avx512vl,avx512dq,avx512vbmi,avx512vbmi2,bmi,bmi2")

struct Avx512Steps : Avx2Steps {
    [[SIDEJOIN_AVX512]] static __m512i load64(const void* p) { return _mm512_loadu_si512(p); }
    [[SIDEJOIN_AVX512]] static void store64(void* p, __m512i v) { _mm512_storeu_si512(p, v); }

    [[SIDEJOIN_AVX512]] static std::uint64_t bytes(const char* p, char byte)
    {
        return _mm512_cmpeq_epi8_mask(load64(p), _mm512_set1_epi8(byte));
    }

    [[SIDEJOIN_AVX512]] static std::uint64_t highBytes(const char* p) { return _mm512_movepi8_mask(load64(p)); }

    [[SIDEJOIN_AVX512]] static bool holds(const char* p, char byte, bool orHigh)
    {
        __m512i v = load64(p);
        __mmask64 found = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(byte));
        if (orHigh) found |= _mm512_movepi8_mask(v);
        return found != 0;
    }

    [[SIDEJOIN_AVX512]] static bool holdsEither(const char* p, char byte, char other, bool orHigh)
    {
        __m512i v = load64(p);
        __mmask64 found = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(byte)) |
                          _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(other));
        if (orHigh) found |= _mm512_movepi8_mask(v);
        return found != 0;
    }

    [[SIDEJOIN_AVX512]] static std::uint64_t units(const char* p, std::uint16_t unit)
    {
        const __m512i wanted = _mm512_set1_epi16(static_cast<short>(unit));
        std::uint64_t low = _mm512_cmpeq_epi16_mask(load64(p), wanted);
        std::uint64_t high = _mm512_cmpeq_epi16_mask(load64(p + 64), wanted);
        return low | high << 32;
    }

    [[SIDEJOIN_AVX512]] static __mmask32 surrogates(__m512i units)
    {
        return _mm512_cmpeq_epi16_mask(
            _mm512_and_si512(units, _mm512_set1_epi16(static_cast<short>(kSurrogateMask))),
            _mm512_set1_epi16(static_cast<short>(kSurrogateBase)));
    }

    [[SIDEJOIN_AVX512]] static bool surrogateOr(const char* p, std::uint16_t unit)
    {
        const __m512i wanted = _mm512_set1_epi16(static_cast<short>(unit));
        __m512i low = load64(p), high = load64(p + 64);
        return (surrogates(low) | surrogates(high) | _mm512_cmpeq_epi16_mask(low, wanted) |
                _mm512_cmpeq_epi16_mask(high, wanted)) != 0;
    }

    [[SIDEJOIN_AVX512]] static __mmask64 inRange(__m512i bytes, ByteRange range)
    {
        return _mm512_cmple_epu8_mask(_mm512_sub_epi8(bytes, _mm512_set1_epi8(static_cast<char>(range.first))),
                                      _mm512_set1_epi8(static_cast<char>(range.last - range.first)));
    }

    [[SIDEJOIN_AVX512]] static std::uint64_t leadCandidates(const unsigned char* p, bool* ascii)
    {
        __m512i v = load64(p);
        *ascii = _mm512_movepi8_mask(v) == 0;
        return inRange(v, kShiftJisLeads[0]) | inRange(v, kShiftJisLeads[1]);
    }

    [[SIDEJOIN_AVX512]] static void widen(const unsigned char* in, char* out)
    {
        for (int i = 0; i < 2; ++i)
            store64(out + 64 * i, _mm512_cvtepu8_epi16(_mm256_loadu_si256(
                                      reinterpret_cast<const __m256i*>(in + 32 * i))));
    }

    [[SIDEJOIN_AVX512]] static __m512i swapped(__m512i units)
    {
        return _mm512_or_si512(_mm512_slli_epi16(units, 8), _mm512_srli_epi16(units, 8));
    }

    [[SIDEJOIN_AVX512]] static bool copyUnits(const unsigned char* in, char* out, bool bigEndian)
    {
        __m512i low = load64(in), high = load64(in + 64);
        if (bigEndian) {
            low = swapped(low);
            high = swapped(high);
        }
        if ((surrogates(low) | surrogates(high)) != 0) return false;
        store64(out, low);
        store64(out + 64, high);
        return true;
    }

    [[SIDEJOIN_AVX512]] static void copyStretch(char* out, const char* in)
    {
        store64(out, load64(in));
        store64(out + 64, load64(in + 64));
    }

    [[SIDEJOIN_AVX512]] static void swapUnits(const char* in, char* out)
    {
        store64(out, swapped(load64(in)));
        store64(out + 64, swapped(load64(in + 64)));
    }
};

#undef SIDEJOIN_AVX512
