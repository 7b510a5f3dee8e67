// The decoders, written once over a set of steps and compiled in each set's region.
// Each converter has a careful loop, a character at a time, which is the rule: the stepped
// ones take whole steps where the text allows it and hand everything else to the careful
// loop, so that their outputs are the careful loop's on every input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "steps/characters.h"
#include "steps/region_only.h"
#include "text/decoder.h"
#include "text/encoding.h"
#include "text/shift_jis.h"
#include "text/shift_jis_steps.h"
#include "text/utf8.h"

namespace {
namespace decoding {

// Where the first byte above 0x7F stands in p[0, length), or length: a step at a time, so
// that telling an ASCII input's encoding costs what a memchr does.
template <class Set>
inline std::size_t firstHighByte(const char* p, std::size_t length)
{
    std::size_t i = 0;
    for (; i + 64 <= length; i += 64)
        if (Set::holds(p + i, static_cast<char>(0x80), true)) break;  // 0x80 is high itself
    while (i < length && static_cast<unsigned char>(p[i]) < 0x80) ++i;
    return i;
}

// Where the whole characters of p[0, length) that whole steps vouch for as well-formed UTF-8
// end: a step at a time, up to the first step with an error, or the last whole step; a
// character that such a step cuts is left out. What follows is for the careful loop.
template <class Set>
inline std::size_t validUtf8(const unsigned char* p, std::size_t length)
{
    std::size_t i = 0;
    std::uint32_t before = 0;
    // Four steps asked at once; where they hold an error, the steps one by one find which.
    for (; i + 256 <= length; i += 256) {
        if (Set::holdsBadUtf8InFour(p + i, before)) break;
        before = utf8Before(p + i + 256);  // one load, where the machine is little-endian
    }
    for (; i + 64 <= length; i += 64) {
        if (Set::holdsBadUtf8(p + i, before)) break;
        before = utf8Before(p + i + 64);
    }
    // A lead among the last three bytes whose character the next step would complete.
    if (i >= 1 && p[i - 1] >= 0xC0) return i - 1;
    if (i >= 2 && p[i - 2] >= 0xE0) return i - 2;
    if (i >= 3 && p[i - 3] >= 0xF0) return i - 3;
    return i;
}

// The careful loop of UTF-8 from *at up to a character that starts at stop or later, or
// the end: a character at a time, a maximal ill-formed part as U+FFFD. A character cut by
// the end waits for the next call (*at stays before it) unless final.
inline char* utf8Carefully(const Decoder* decoder, const unsigned char* in, std::size_t length,
                           std::size_t* at, std::size_t stop, char* out, bool final)
{
    bool intoShiftJis = decoder->to == kShiftJis;
    bool wide = decoder->to == kUtf16Le;
    std::size_t i = *at;
    while (i < stop) {
        if (in[i] < 0x80) {
            if (wide)
                out = putUnit(out, in[i]);
            else
                *out++ = static_cast<char>(in[i]);
            ++i;
            continue;
        }
        int bad = 1;
        char32_t c = kReplacement;
        int taken = utf8Sequence(in + i, length - i, &bad, &c);
        if (taken < 0) {
            if (!final) break;  // the rest of the character comes with the next block
            taken = 0;
            bad = static_cast<int>(length - i);
        }
        if (wide) {
            out = putUnits(out, taken > 0 ? c : kReplacement);
        } else if (!intoShiftJis) {
            if (taken > 0) std::memcpy(out, in + i, static_cast<std::size_t>(taken));
            out = taken > 0 ? out + taken : putUtf8(out, kReplacement);
        } else {
            std::uint16_t bytes = taken > 0 && c < 0x10000 ? kShiftJisBackwards.bytes[c] : 0;
            if (bytes == 0 && decoder->lost != nullptr) {
                if (decoder->lost->count++ == 0) decoder->lost->first = out;
            }
            if (bytes > 0xFF) *out++ = static_cast<char>(bytes >> 8);
            *out++ = static_cast<char>(bytes != 0 ? bytes & 0xFF : kUnmapped);
        }
        i += static_cast<std::size_t>(taken > 0 ? taken : bad);
    }
    *at = i;
    return out;
}

// Well-formed UTF-8 of whole characters, p[0, length), into UTF-16LE units: as many as the
// set takes at once, then a character at a time.
template <class Set>
char* utf8ToUnits(const unsigned char* p, std::size_t length, char* out)
{
    std::size_t i = Set::utf8ToUnits(p, length, &out);
    while (i < length) {
        int bad = 1;
        char32_t c = kReplacement;
        int taken = utf8Sequence(p + i, length - i, &bad, &c);  // well-formed: taken > 0
        i += static_cast<std::size_t>(taken > 0 ? taken : bad);
        out = putUnits(out, c);
    }
    return out;
}

// Well-formed UTF-8 of whole characters into the decoder's text.
template <class Set>
char* putWellFormedUtf8(const Decoder* decoder, const unsigned char* p, std::size_t length, char* out)
{
    if (decoder->to == kUtf16Le) return utf8ToUnits<Set>(p, length, out);
    if (decoder->to != kShiftJis) {
        std::memmove(out, p, length);
        return out + length;
    }
    std::size_t at = 0;  // into Shift-JIS: rare, the careful loop finds no error in it
    return utf8Carefully(decoder, p, length, &at, length, out, true);
}

// Stepped: the whole characters that whole steps vouch for are taken at once; the step
// with an error, and the last bytes, go to the careful loop, and after them the steps
// start afresh.
template <bool stepped, class Set>
std::size_t fromUtf8(const Decoder* decoder, const unsigned char* in, std::size_t length,
                     char* out, std::size_t* consumed, bool final)
{
    char* start = out;
    std::size_t i = 0;
    while (i < length) {
        if (stepped) {
            std::size_t valid = validUtf8<Set>(in + i, length - i);
            out = putWellFormedUtf8<Set>(decoder, in + i, valid, out);
            i += valid;
        }
        std::size_t stop = !stepped || length - i < 64 ? length : i + 64;
        out = utf8Carefully(decoder, in, length, &i, stop, out, final);
        if (i < stop) break;  // a character cut by the end waits
    }
    *consumed = i;
    return static_cast<std::size_t>(out - start);
}

// Four ASCII units of UTF-16 at p as four bytes at out; false, with nothing written, where
// one is not ASCII. A plain word at a time: the sets have no step that narrows units.
template <bool bigEndian>
inline bool narrowAscii(const unsigned char* p, char* out)
{
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    // Each unit a 16-bit lane of the word, its bytes swapped where big-endian.
    constexpr std::uint64_t kNotAscii = bigEndian ? 0x80FF80FF80FF80FF : 0xFF80FF80FF80FF80;
    constexpr unsigned kLow = bigEndian ? 8 : 0;
    if ((word & kNotAscii) != 0) return false;
    for (unsigned k = 0; k < 4; ++k) out[k] = static_cast<char>(word >> (16 * k + kLow));
    return true;
}

// UTF-16 into the join's UTF-16LE units (wide) or UTF-8: where wide, a copy (or a swap)
// where no surrogate stands, a step of 64 units at a time, else ASCII four units at a time;
// a lone surrogate and an odd last byte become U+FFFD, one for both where the byte follows
// the surrogate at the end.
template <bool bigEndian, bool wide, bool stepped, class Set>
std::size_t fromUtf16(const unsigned char* in, std::size_t length, char* out, std::size_t* consumed, bool final)
{
    auto unitOf = [&](std::size_t at) -> char32_t { return bigEndian ? bigEndianUnitAt(in + at) : unitAt(in + at); };
    auto put = [](char* at, char32_t c) { return wide ? putUnits(at, c) : putUtf8(at, c); };
    char* start = out;
    std::size_t i = 0;
    while (i + 1 < length) {
        if constexpr (stepped && wide) {
            if (i + 128 <= length && Set::copyUnits(in + i, out, bigEndian)) {
                out += 128;
                i += 128;
                continue;
            }
        } else if constexpr (stepped) {
            if (i + 8 <= length && narrowAscii<bigEndian>(in + i, out)) {
                out += 4;
                i += 8;
                continue;
            }
        }
        // A step with a surrogate, or the last of the units: one at a time, up to the next
        // step's start.
        for (std::size_t stop = i + 128 < length ? i + 128 : length; i + 1 < stop;) {
            char32_t unit = unitOf(i);
            if (!isSurrogate(unit)) {
                out = put(out, unit);
                i += 2;
                if (!wide && unit < 0x80) break;  // ASCII again, perhaps four at a time
                continue;
            }
            if (isHighSurrogate(unit) && i + 3 >= length && !final) {  // its pair comes later
                *consumed = i;
                return static_cast<std::size_t>(out - start);
            }
            // At the end, a lead surrogate and the odd byte after it are one error.
            if (isHighSurrogate(unit) && i + 3 == length) {
                out = put(out, kReplacement);
                i = length;
                continue;
            }
            char32_t low = isHighSurrogate(unit) && i + 3 < length ? unitOf(i + 2) : 0;
            if (isLowSurrogate(low)) {
                out = wide ? putUnits(putUnits(out, unit), low)
                           : putUtf8(out, 0x10000 + ((unit - kHighHalf) << 10) + (low - kLowHalf));
                i += 4;
            } else {
                out = put(out, kReplacement);
                i += 2;
            }
        }
    }
    if (i + 1 == length && final) {
        out = put(out, kReplacement);
        ++i;
    }
    *consumed = i;
    return static_cast<std::size_t>(out - start);
}

// An input without a BOM, by its first bytes (up to a 0x1A): undecided while ASCII, UTF-8
// when well-formed (a character cut at the end counts), Shift-JIS otherwise.
template <class Set>
Encoding guessEncoding(const char* bytes, std::size_t length)
{
    const void* stop = std::memchr(bytes, kEndOfText, length);  // nothing after it is text
    if (stop != nullptr) length = static_cast<std::size_t>(static_cast<const char*>(stop) - bytes);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t i = firstHighByte<Set>(bytes, length);
    if (i == length) return kUndecided;
    i += validUtf8<Set>(b + i, length - i);
    while (i < length) {
        int bad;
        char32_t c;
        int taken = utf8Sequence(b + i, length - i, &bad, &c);
        if (taken < 0) return kUtf8;  // cut by the edge of what was looked at
        if (taken == 0) return kShiftJis;
        i += static_cast<std::size_t>(taken);
    }
    return kUtf8;
}

// An ASCII stretch into the decoder's text: the bytes, or units.
template <bool stepped, class Set>
char* putAscii(const Decoder* decoder, const unsigned char* in, std::size_t length, char* out)
{
    if (decoder->to != kUtf16Le) {
        std::memmove(out, in, length);
        return out + length;
    }
    std::size_t k = 0;
    if (stepped)
        for (; k + 64 <= length; k += 64) Set::widen(in + k, out + 2 * k);
    for (; k < length; ++k) putUnit(out + 2 * k, in[k]);
    return out + 2 * length;
}

// One read's bytes into the decoder's text, as decodeCarefully (decoder.h) says, but that an
// undecided input stops at its first byte above 0x7F: the decision is its caller's
// (decodeRead). The careful loops alone where not stepped.
template <bool stepped, class Set>
std::size_t decodeText(Decoder* decoder, const unsigned char* in, std::size_t length, char* out,
                       std::size_t* consumed, bool final)
{
    std::size_t skipped = decoder->skip < length ? decoder->skip : length;
    decoder->skip -= skipped;
    in += skipped;
    length -= skipped;
    char* start = out;
    if (decoder->from == kUndecided) {
        std::size_t ascii = stepped ? firstHighByte<Set>(reinterpret_cast<const char*>(in), length) : 0;
        while (ascii < length && in[ascii] < 0x80) ++ascii;
        out = putAscii<stepped, Set>(decoder, in, ascii, out);
        *consumed = skipped + ascii;
        return static_cast<std::size_t>(out - start);
    }
    std::size_t taken = 0;
    if (length > 0 && !decoder->failed) {
        if (decoder->passThrough) {
            std::memmove(out, in, length);
            out += length;
            taken = length;
        } else if (decoder->from == kShiftJis) {
            out += decoder->to == kUtf16Le
                       ? shift_jis_steps::fromShiftJis<true, stepped, Set>(decoder, in, length, out, &taken, final)
                       : shift_jis_steps::fromShiftJis<false, stepped, Set>(decoder, in, length, out, &taken, final);
        } else if (decoder->from == kUtf16Le || decoder->from == kUtf16Be) {
            // Into units, or a CSV join's UTF-8.
            bool big = decoder->from == kUtf16Be, wide = decoder->to == kUtf16Le;
            out += big && wide  ? fromUtf16<true, true, stepped, Set>(in, length, out, &taken, final)
                   : big        ? fromUtf16<true, false, stepped, Set>(in, length, out, &taken, final)
                   : wide       ? fromUtf16<false, true, stepped, Set>(in, length, out, &taken, final)
                                : fromUtf16<false, false, stepped, Set>(in, length, out, &taken, final);
        } else {
            out += fromUtf8<stepped, Set>(decoder, in, length, out, &taken, final);
        }
    }
    *consumed = skipped + taken;
    return static_cast<std::size_t>(out - start);
}

// As a decoding read decodes (decodeCarefully, decoder.h): where an undecided input meets its
// first byte above 0x7F, the bytes from there decide it, and the rest is decoded on.
template <bool stepped, class Set>
std::size_t decodeRead(Decoder* decoder, const unsigned char* in, std::size_t length, char* out,
                       std::size_t* consumed, bool final)
{
    std::size_t made = 0, at = 0;
    for (;;) {
        std::size_t taken;
        made += decodeText<stepped, Set>(decoder, in + at, length - at, out + made, &taken, final);
        at += taken;
        if (decoder->from != kUndecided || at == length) break;
        std::size_t sample = length - at < decoder->sampleSize ? length - at : decoder->sampleSize;
        adoptEncoding(decoder, guessEncoding<Set>(reinterpret_cast<const char*>(in + at), sample));
        if (decoder->failed) break;
    }
    *consumed = at;
    return made;
}

}  // namespace decoding
}  // namespace
