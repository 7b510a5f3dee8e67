// The SSE2 set: 16 bytes a vector, four to a step. Every x86-64 processor has it.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "steps/characters.h"
#include "steps/shared.h"
#include "steps/steps.h"
#include "steps/utf8_tables.h"

// Answers the questions of a step with 16-byte SSE2 vectors, through unaligned loads and stores.
// Methods that tell where something stands place each vector's movemask in a wider mask; those
// that tell only whether it occurs OR the comparisons together and take one movemask at the end.
// Nothing is kept between calls, so a caller carries what one step needs from the last, as with
// before in the UTF-8 checks. Checking and converting are separate: utf8ToUnits relies on its
// input being well-formed already.
struct Sse2Steps {
    static __m128i load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
    static void store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
    // The top bits of the bytes of v, the i-th 16 of a step, in their place of the step's mask.
    static std::uint64_t partMask(__m128i v, int i)
    {
        // The movemask fills only the low 16 bits, and it is widened to 64 bits before the shift,
        // which reaches 48 for the last vector: byte 3 of vector 2 becomes bit 35.
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v))) << (16 * i);
    }

    static std::uint64_t bytes(const char* p, char byte)
    {
        const __m128i wanted = _mm_set1_epi8(byte);
        std::uint64_t mask = 0;
        for (int i = 0; i < 4; ++i) mask |= partMask(_mm_cmpeq_epi8(load(p + 16 * i), wanted), i);
        return mask;
    }

    static std::uint64_t highBytes(const char* p)
    {
        std::uint64_t mask = 0;
        // No comparison is needed: a byte above 0x7F has its top bit set, and that is the bit the
        // movemask collects.
        for (int i = 0; i < 4; ++i) mask |= partMask(load(p + 16 * i), i);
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
            // The bytes can be ORed in raw, since only top bits are read at the end; their lower
            // bits mix into found without effect.
            if (orHigh) found = _mm_or_si128(found, bytes);
        }
        return _mm_movemask_epi8(found) != 0;
    }

    static bool holdsEither(const char* p, char byte, char other, bool orHigh)
    {
        const __m128i wanted = _mm_set1_epi8(byte), otherWanted = _mm_set1_epi8(other);
        __m128i found = _mm_setzero_si128();
        for (int i = 0; i < 64; i += 16) {
            __m128i bytes = load(p + i);
            found = _mm_or_si128(found, _mm_or_si128(_mm_cmpeq_epi8(bytes, wanted),
                                                     _mm_cmpeq_epi8(bytes, otherWanted)));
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
            // A matching unit is 0xFFFF, which is -1 and stays -1 as a byte under signed
            // saturation; a zero stays zero. So 32 bytes of input give 16 mask bits, one a unit,
            // in order.
            mask |= partMask(_mm_packs_epi16(low, high), i);
        }
        return mask;
    }

    static __m128i surrogates(__m128i units)
    {
        // One masked comparison finds both halves of a surrogate pair. The units must already be
        // in the processor's byte order, or the mask would test the wrong byte.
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
        // Each matching unit sets two bits here, which does no harm because only zero or nonzero
        // is asked.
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
        // The loop stops before a vector that would pass length, so at most 15 bytes are left to
        // go through singly. With length 0 both parts find nothing.
        return _mm_movemask_epi8(found) != 0 || holdsUnitOneByOne(p + i, length - i, unit);
    }

    static bool holdsByte(const char* p, std::size_t length, char byte)
    {
        // The four steps overlap when length is below 256: for 100 bytes they start at 0, 36, 36
        // and 36. Above 256 they would leave gaps, so that is the limit.
        return holdsByteInFourSteps<Sse2Steps>(p, length, byte);
    }

    // x - first <= last - first, unsigned: a minimum and a comparison.
    static __m128i inRange(__m128i bytes, ByteRange range)
    {
        // The subtraction wraps, so bytes below first become large. For a range 0x81 to 0x9F, 0x40
        // becomes 0xBF, above the width 0x1E, and the minimum no longer equals it; 0x90 becomes
        // 0x0F and passes.
        __m128i from = _mm_sub_epi8(bytes, _mm_set1_epi8(static_cast<char>(range.first)));
        return _mm_cmpeq_epi8(_mm_min_epu8(from, _mm_set1_epi8(static_cast<char>(range.last - range.first))), from);
    }

    static std::uint64_t leadCandidates(const unsigned char* p, bool* ascii)
    {
        std::uint64_t mask = 0;
        __m128i high = _mm_setzero_si128();
        for (int i = 0; i < 4; ++i) {
            __m128i bytes = load(p + 16 * i);
            high = _mm_or_si128(high, bytes);
            // Each byte is judged by its value alone, so the second byte of a pair may be marked
            // too; which marks are real leads is left to the caller.
            mask |= partMask(_mm_or_si128(inRange(bytes, kShiftJisLeads[0]), inRange(bytes, kShiftJisLeads[1])), i);
        }
        *ascii = _mm_movemask_epi8(high) == 0;
        return mask;
    }

    static void widen(const unsigned char* in, char* out)
    {
        const __m128i zero = _mm_setzero_si128();
        for (int i = 0; i < 4; ++i) {
            __m128i bytes = load(in + 16 * i);
            // Interleaving with zeros puts each byte first and a zero after it, so 0x41 becomes 41
            // 00, the little-endian unit.
            store(out + 32 * i, _mm_unpacklo_epi8(bytes, zero));
            store(out + 32 * i + 16, _mm_unpackhi_epi8(bytes, zero));
        }
    }

    static bool copyUnits(const unsigned char* in, char* out, bool bigEndian)
    {
        // All 128 bytes are loaded and tested before the first store. That lets out overlap in,
        // and leaves out untouched when a surrogate turns up.
        __m128i units[8];
        __m128i found = _mm_setzero_si128();
        for (int i = 0; i < 8; ++i) {
            units[i] = load(in + 16 * i);
            // The swap comes before the surrogate test, which needs units in the processor's
            // order.
            if (bigEndian)
                units[i] = _mm_or_si128(_mm_slli_epi16(units[i], 8), _mm_srli_epi16(units[i], 8));
            found = _mm_or_si128(found, surrogates(units[i]));
        }
        if (_mm_movemask_epi8(found) != 0) return false;
        for (int i = 0; i < 8; ++i) store(out + 16 * i, units[i]);
        return true;
    }

    struct Held {
        __m128i low, high;
    };
    static Held hold(const char* p) { return {load(p), load(p + 16)}; }
    static void put(char* p, Held held)
    {
        store(p, held.low);
        store(p + 16, held.high);
    }
    // Opaque, so that a loop keeps it in a register rather than make it again at every use
    // (docs/design.md, the regions).
    static Held spread(char byte)
    {
        __m128i v = _mm_set1_epi8(byte);
        asm("" : "+x"(v));
        return {v, v};
    }
    static std::uint32_t matches(Held window, Held wanted)
    {
        // Both halves are made unsigned before the shift, as a match in the last byte of high
        // lands in bit 31, the sign bit of an int.
        return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(window.low, wanted.low))) |
               static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(window.high, wanted.high))) << 16;
    }

    static void copyStretch(char* out, const char* in)
    {
        // The full kStretchCopy bytes are read and written however short the stretch is, so both
        // buffers need that room past the start.
        for (std::size_t i = 0; i < kStretchCopy; i += 16) store(out + i, load(in + i));
    }

    static void copyLine(char* out, const char* in, std::size_t size)
    {
        for (std::size_t i = 0; i < kLineWindow; i += 16) store(out + i, load(in + i));
        // A size beyond kStretchCopy is not copied to its end here; the copy stops at kStretchCopy
        // bytes.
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
        // Both vectors are loaded before either is stored, so the mask describes the input even
        // where out overlaps it.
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
        // With n = 1, byte 0 of the result is byte 15 of previous, and bytes 1 to 15 are bytes 0
        // to 14 of v. Each byte thus lines up with the one n places before it.
        return _mm_or_si128(_mm_slli_si128(v, n), _mm_srli_si128(previous, 16 - n));
    }
    static __m128i atLeast(__m128i v, int byte)
    {
        // SSE2 compares bytes only as signed, so the unsigned test is made from a maximum: it
        // equals v just where v is not below byte.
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
        // Marks where a continuation must stand: one after any lead, two after a lead from 0xE0,
        // three after one from 0xF0.
        __m128i wanted = _mm_or_si128(_mm_or_si128(atLeast(first, 0xC0), atLeast(second, 0xE0)),
                                      atLeast(third, 0xF0));
        // The XOR catches both mistakes, a continuation missing and one too many. In E3 81 82 the
        // last byte is wanted by E3 two before it and is a continuation, so it gives zero; in C3
        // 41 the 41 is wanted but is none.
        __m128i errors = _mm_xor_si128(continuing(v), wanted);
        // Clearing the lowest bit lets one comparison catch both C0 and C1. Errors of a lead are
        // marked at the byte after it, so a lead that ends the step is judged with the next.
        __m128i never = _mm_or_si128(is(_mm_and_si128(first, _mm_set1_epi8(static_cast<char>(0xFE))), 0xC0),
                                     atLeast(first, 0xF5));
        __m128i low = atMost(v, 0x9F), lower = atMost(v, 0x8F);
        // Second bytes that are continuations but out of bounds for their lead: E0 80 is overlong,
        // ED A0 a surrogate, F0 80 overlong, F4 90 beyond U+10FFFF. The andnot takes the bytes
        // above the limit.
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
        // In a step of pure ASCII the one possible error is a character left open by the bytes
        // before it.
        if (_mm_movemask_epi8(high) == 0) return utf8_tables::wantsContinuation(before);
        // The first argument fills the highest lane, so p[-1] lands in byte 15, where shifted
        // looks for it. The zeros below are never reached, as at most three bytes are taken.
        __m128i previous = _mm_set_epi32(static_cast<int>(before), 0, 0, 0);
        __m128i errors = _mm_setzero_si128();
        for (int i = 0; i < 4; ++i) {
            errors = _mm_or_si128(errors, utf8Errors(v[i], previous));
            previous = v[i];
        }
        return _mm_movemask_epi8(_mm_cmpeq_epi8(errors, _mm_setzero_si128())) != 0xFFFF;
    }

    // Quotes at bits 1 and 4 (10010) give 01110: the opening quote and what follows it are set,
    // the closing quote is not.
    static std::uint64_t prefixXor(std::uint64_t bits) { return prefixXorByShifts(bits); }

    static bool holdsBadUtf8InFour(const unsigned char* p, std::uint32_t before)
    {
        return holdsBadUtf8StepByStep<Sse2Steps>(p, before);
    }

    static void swapUnits(const char* in, char* out)
    {
        for (int i = 0; i < 128; i += 16) {
            __m128i units = load(in + i);
            // The bytes 30 42 load as 0x4230; the shifts give 0x3000 and 0x0042, together 0x3042.
            // Each vector is loaded before its store, so in and out may be the same buffer.
            store(out + i, _mm_or_si128(_mm_slli_epi16(units, 8), _mm_srli_epi16(units, 8)));
        }
    }

    // Without a byte shuffle nothing gathers the characters: the scalar set's loop, but for
    // sixteen bytes of ASCII, widened.
    static std::size_t utf8ToUnits(const unsigned char* p, std::size_t length, char** out)
    {
        char* at = *out;
        std::size_t i = 0;
        // Sixteen bytes must remain because utf8Group reads that many at once. It takes at most
        // four characters of four bytes, so i cannot pass length.
        while (i + 16 <= length) {
            __m128i bytes = load(p + i);
            if (_mm_movemask_epi8(bytes) != 0) {
                // Takes just four characters, ASCII ones included, and then the ASCII test is
                // tried again from the new place.
                i += utf8Group(p + i, &at);
                continue;
            }
            store(at, _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
            store(at + 16, _mm_unpackhi_epi8(bytes, _mm_setzero_si128()));
            at += 32;
            i += 16;
        }
        *out = at;
        // Fewer than 16 bytes are left over, for the caller to convert from p + i on.
        return i;
    }
};
