// The decoders, written once over a set of steps (steps.h) and compiled for every set by
// step_set.cc. Each converter has a careful loop, a character at a time, which is the rule:
// the stepped ones take whole steps where the text allows it and hand everything else to
// the careful loop, so that their outputs are the careful loop's on every input.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/encoding.h"
#include "common/steps.h"

namespace decoding {

constexpr char32_t kReplacement = 0xFFFD;
constexpr unsigned char kUnmapped = '?';  // what Shift-JIS shows for a character it lacks

inline char* putUtf8(char* out, char32_t c)
{
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | c >> 6);
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | c >> 12);
        *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | c >> 18);
        *out++ = static_cast<char>(0x80 | (c >> 12 & 0x3F));
        *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// The count of bytes of an entry of CodeTables::utf8ByPair, which follows them in memory.
inline unsigned utf8Count(std::uint32_t entry)
{
    return std::endian::native == std::endian::little ? entry >> 24 : entry & 0xFF;
}

// One UTF-16LE unit in one store.
inline char* putUnit(char* out, char32_t unit)
{
    auto value = static_cast<std::uint16_t>(unit);
    if constexpr (std::endian::native != std::endian::little)
        value = static_cast<std::uint16_t>(value << 8 | value >> 8);
    std::memcpy(out, &value, 2);
    return out + 2;
}

// A character as UTF-16LE units, the join's text where the output is UTF-16.
inline char* putUnits(char* out, char32_t c)
{
    if (c < 0x10000) return putUnit(out, c);
    return putUnit(putUnit(out, 0xD800 + ((c - 0x10000) >> 10)), 0xDC00 + ((c - 0x10000) & 0x3FF));
}

// The UTF-8 sequence at p: its length when well-formed, -1 when cut off by the end of
// the bytes while well-formed so far, 0 when ill-formed, with *bad the length of its
// maximal ill-formed part (one U+FFFD each, as Unicode recommends and Python does).
inline int utf8Sequence(const unsigned char* p, std::size_t left, int* bad, char32_t* c)
{
    unsigned lead = p[0];
    if (lead < 0x80) {
        *c = lead;
        return 1;
    }
    int more;
    unsigned low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) more = 1;
    else if (lead == 0xE0) more = 2, low = 0xA0;
    else if (lead == 0xED) more = 2, high = 0x9F;  // no surrogates
    else if (lead >= 0xE1 && lead <= 0xEF) more = 2;
    else if (lead == 0xF0) more = 3, low = 0x90;
    else if (lead == 0xF4) more = 3, high = 0x8F;  // nothing beyond U+10FFFF
    else if (lead >= 0xF1 && lead <= 0xF3) more = 3;
    else {
        *bad = 1;
        return 0;
    }
    char32_t value = lead & (0x3F >> more);
    for (int i = 1; i <= more; ++i) {
        if (static_cast<std::size_t>(i) >= left) return -1;
        unsigned next = p[i];
        if (next < low || next > high) {
            *bad = i;
            return 0;
        }
        low = 0x80, high = 0xBF;
        value = value << 6 | (next & 0x3F);
    }
    *c = value;
    return more + 1;
}

// Where the whole characters of p[0, length) that whole steps vouch for as well-formed UTF-8
// end: a step at a time, up to the first step with an error, or the last whole step; a
// character that such a step cuts is left out. What follows is for the careful loop.
template <class Steps>
inline std::size_t validUtf8(const unsigned char* p, std::size_t length)
{
    std::size_t i = 0;
    std::uint32_t before = 0;
    for (; i + 64 <= length; i += 64) {
        if (Steps::holdsBadUtf8(p + i, before)) break;
        const unsigned char* last = p + i + 60;  // one load, where the machine is little-endian
        before = std::uint32_t{last[0]} | std::uint32_t{last[1]} << 8 | std::uint32_t{last[2]} << 16 |
                 std::uint32_t{last[3]} << 24;
    }
    // A lead among the last three bytes whose character the next step would complete.
    if (i >= 1 && p[i - 1] >= 0xC0) return i - 1;
    if (i >= 2 && p[i - 2] >= 0xE0) return i - 2;
    if (i >= 3 && p[i - 3] >= 0xF0) return i - 3;
    return i;
}

// Takes a decided encoding: on a byte path an input that agrees with the rows' encoding is
// passed through, where the first input to decide late may set that.
inline void adoptEncoding(Decoder* decoder, Encoding found)
{
    decoder->from = found;
    if (!decoder->unicodePath) {
        if (*decoder->lateRowText == kNoOutputYet) *decoder->lateRowText = found;
        decoder->to = *decoder->lateRowText;
        decoder->passThrough = found == decoder->to;
    }
    bool needsTables = !decoder->passThrough && (decoder->from == kShiftJis || decoder->to == kShiftJis);
    if (needsTables && !decoder->tables->usable) decoder->failed = true;
}

// The lead bytes among the candidates of a stretch that starts a character. A run of
// candidates starts a character, since whatever follows a byte that cannot lead starts
// one; in it, every other byte leads and the rest are its trail bytes. Adding each
// run's first bit clears the runs that start at an even place, which tells the two kinds
// of run apart without a loop.
inline std::uint64_t leadBytes(std::uint64_t candidates)
{
    constexpr std::uint64_t kEven = 0x5555555555555555;
    std::uint64_t runStarts = candidates & ~(candidates << 1);
    std::uint64_t evenRuns = candidates & ~(candidates + (runStarts & kEven));
    return (evenRuns & kEven) | (candidates & ~evenRuns & ~kEven);
}

// A byte and the next as byPair is indexed: next << 8 | byte.
inline unsigned pairAt(const unsigned char* in)
{
    std::uint16_t pair;
    std::memcpy(&pair, in, 2);
    if constexpr (std::endian::native != std::endian::little)
        pair = static_cast<std::uint16_t>(pair << 8 | pair >> 8);
    return pair;
}

// One character at in[0], where in[1] exists: what Python's codecs make of it, and
// whether it took both bytes. A lead byte whose pair maps takes both; otherwise it alone
// is the replacement and the next byte starts afresh.
inline std::size_t shiftJisCharacter(const std::uint16_t* byPair, const unsigned char* in,
                                     char32_t* character)
{
    unsigned byte = in[0];
    std::uint16_t c = byPair[pairAt(in)];
    *character = c != kNoCharacter ? c : kReplacement;
    return 1 + (isShiftJisLead(byte) && c != kNoCharacter);
}

// A step's lead bytes, and whether all 64 bytes are ASCII: found a step ahead of its turn,
// so that its loop over characters need not wait for them.
struct ShiftJisStep {
    std::uint64_t leading;
    bool ascii;
};

template <class Steps>
inline ShiftJisStep shiftJisStep(const unsigned char* in)
{
    ShiftJisStep step;
    step.leading = leadBytes(Steps::leadCandidates(in, &step.ascii));
    return step;
}

// Where the step after one starts: 65 bytes on where its last byte leads a pair.
inline std::size_t stepLength(const ShiftJisStep& step) { return 64 + (step.leading >> 63); }

// Text into UTF-16LE units 64 bytes a step; 0 where a pair does not map (the careful loop
// does the step instead), else the bytes taken. The units are written as they are looked
// up: at most twice the bytes, which a decoding read keeps room for ahead of its input.
template <class Steps>
std::size_t shiftJisStretchToUnits(const std::uint16_t* byPair, const unsigned char* in,
                                   const ShiftJisStep& step, char** out)
{
    if (step.ascii) {
        Steps::widen(in, *out);
        *out += 128;
        return 64;
    }
    char* at = *out;
    for (std::uint64_t starts = ~(step.leading << 1); starts != 0; starts &= starts - 1)
        at = putUnit(at, byPair[pairAt(in + static_cast<unsigned>(std::countr_zero(starts)))]);
    if (Steps::holdsUnit(*out, static_cast<std::size_t>(at - *out), kNoCharacter)) return 0;
    *out = at;
    return stepLength(step);
}

// The same into UTF-8, a look-up of each character's bytes, written as they are found.
template <class Steps>
std::size_t shiftJisStretchToUtf8(const CodeTables* tables, const unsigned char* in,
                                  const ShiftJisStep& step, char** out)
{
    if (step.ascii) {
        std::memmove(*out, in, 64);
        *out += 64;
        return 64;
    }
    char* at = *out;
    for (std::uint64_t starts = ~(step.leading << 1); starts != 0; starts &= starts - 1) {
        std::uint32_t bytes = tables->utf8ByPair[pairAt(in + static_cast<unsigned>(std::countr_zero(starts)))];
        std::memcpy(at, &bytes, 4);  // the count after them is overwritten by what follows
        at += utf8Count(bytes);
    }
    // A pair without a character put a byte FF, which no UTF-8 holds; a step makes at most
    // 195 bytes.
    if (Steps::holdsByte(*out, static_cast<std::size_t>(at - *out), '\xFF')) return 0;
    *out = at;
    return stepLength(step);
}

// Whether a step's output, three times its 65 bytes and a store's overhang, stays behind
// the input it reads. Only where a decoding read's output runs close behind its input, at
// its end, does it not: there the careful loop, which writes a character after reading it,
// takes the step.
inline bool stepFitsBehind(const char* out, const unsigned char* in)
{
    auto gap = reinterpret_cast<std::uintptr_t>(in) - reinterpret_cast<std::uintptr_t>(out);
    return gap >= kMostGrowth * 65 + 4;  // far behind, or (wrapped) ahead in another buffer
}

// Stepped: whole steps of 64 bytes where the rest of the input holds one more byte (the
// step's last may lead a pair), each one's lead bytes found while the step before is
// taken; else, and for a step with a pair that does not map, the careful loop: a
// character at a time.
template <bool wide, bool stepped, class Steps>
std::size_t fromShiftJis(const Decoder* decoder, const unsigned char* in, std::size_t length,
                         char* out, std::size_t* consumed, bool final)
{
    const std::uint16_t* byPair = decoder->tables->byPair;
    char* start = out;
    std::size_t i = 0;
    char32_t character;
    const unsigned char* ahead = nullptr;  // where the step found ahead starts
    ShiftJisStep step{};
    // Every byte but the last has a next one: one look-up by the two tells the character
    // and whether it took both, with no branch that mixed text would make unpredictable.
    while (i + 1 < length) {
        if (stepped && i + 65 <= length && (wide || stepFitsBehind(out, in + i))) {
            if (in + i != ahead) step = shiftJisStep<Steps>(in + i);
            // The next step's lead bytes, found before this one's characters are taken.
            std::size_t after = i + stepLength(step);
            ShiftJisStep next{};
            ahead = after + 65 <= length ? in + after : nullptr;
            if (ahead != nullptr) next = shiftJisStep<Steps>(ahead);
            std::size_t taken = wide ? shiftJisStretchToUnits<Steps>(byPair, in + i, step, &out)
                                     : shiftJisStretchToUtf8<Steps>(decoder->tables, in + i, step, &out);
            step = next;
            if (taken != 0) {
                i += taken;
                continue;
            }
            for (std::size_t end = i + 64; i < end;) {
                i += shiftJisCharacter(byPair, in + i, &character);
                out = wide ? putUnit(out, character) : putUtf8(out, character);
            }
            continue;
        }
        i += shiftJisCharacter(byPair, in + i, &character);
        out = wide ? putUnit(out, character) : putUtf8(out, character);
    }
    if (i + 1 == length) {  // the last byte: a lead byte waits for its pair
        unsigned byte = in[i];
        if (isShiftJisLead(byte) && !final) {
            *consumed = i;
            return static_cast<std::size_t>(out - start);
        }
        std::uint16_t c = isShiftJisLead(byte) ? kNoCharacter : byPair[byte];
        character = c != kNoCharacter ? c : kReplacement;
        out = wide ? putUnit(out, character) : putUtf8(out, character);
        ++i;
    }
    *consumed = i;
    return static_cast<std::size_t>(out - start);
}

// The careful loop of UTF-8 from *at up to a character that starts at stop or later, or
// the end: a character at a time, a maximal ill-formed part as U+FFFD. A character cut by
// the end waits for the next call (*at stays before it) unless final.
inline char* utf8Carefully(const Decoder* decoder, const unsigned char* in, std::size_t length,
                           std::size_t* at, std::size_t stop, char* out, bool final)
{
    const std::uint16_t* toShiftJis = decoder->tables != nullptr ? decoder->tables->toShiftJis
                                                                  : nullptr;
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
            std::uint16_t bytes = taken > 0 && c < 0x10000 ? toShiftJis[c] : 0;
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
template <class Steps>
char* utf8ToUnits(const unsigned char* p, std::size_t length, char* out)
{
    std::size_t i = Steps::utf8ToUnits(p, length, &out);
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
template <class Steps>
char* putWellFormedUtf8(const Decoder* decoder, const unsigned char* p, std::size_t length, char* out)
{
    if (decoder->to == kUtf16Le) return utf8ToUnits<Steps>(p, length, out);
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
template <bool stepped, class Steps>
std::size_t fromUtf8(const Decoder* decoder, const unsigned char* in, std::size_t length,
                     char* out, std::size_t* consumed, bool final)
{
    char* start = out;
    std::size_t i = 0;
    while (i < length) {
        if (stepped) {
            std::size_t valid = validUtf8<Steps>(in + i, length - i);
            out = putWellFormedUtf8<Steps>(decoder, in + i, valid, out);
            i += valid;
        }
        std::size_t stop = !stepped || length - i < 64 ? length : i + 64;
        out = utf8Carefully(decoder, in, length, &i, stop, out, final);
        if (i < stop) break;  // a character cut by the end waits
    }
    *consumed = i;
    return static_cast<std::size_t>(out - start);
}

// A UTF-16 unit in the given byte order, in one load.
template <bool bigEndian>
inline std::uint16_t loadUnit(const unsigned char* at)
{
    std::uint16_t unit;
    std::memcpy(&unit, at, 2);
    bool swap = bigEndian == (std::endian::native == std::endian::little);
    return swap ? static_cast<std::uint16_t>(unit << 8 | unit >> 8) : unit;
}

// UTF-16 into the join's UTF-16LE units: a copy (or a swap) where no surrogate stands, a
// step of 64 units at a time; a lone surrogate and an odd last byte become U+FFFD.
template <bool bigEndian, bool stepped, class Steps>
std::size_t unitsFromUtf16(const unsigned char* in, std::size_t length, char* out,
                           std::size_t* consumed, bool final)
{
    auto unitAt = [&](std::size_t at) { return static_cast<char32_t>(loadUnit<bigEndian>(in + at)); };
    char* start = out;
    std::size_t i = 0;
    while (i + 1 < length) {
        if (stepped && i + 128 <= length && Steps::copyUnits(in + i, out, bigEndian)) {
            out += 128;
            i += 128;
            continue;
        }
        // A step with a surrogate, or the last of the units: one at a time, up to the next
        // step's start.
        for (std::size_t stop = i + 128 < length ? i + 128 : length; i + 1 < stop;) {
            char32_t unit = unitAt(i);
            if (unit < 0xD800 || unit > 0xDFFF) {
                out = putUnits(out, unit);
                i += 2;
                continue;
            }
            if (unit <= 0xDBFF && i + 3 >= length && !final) {  // its pair comes later
                *consumed = i;
                return static_cast<std::size_t>(out - start);
            }
            char32_t low = unit <= 0xDBFF && i + 3 < length ? unitAt(i + 2) : 0;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                out = putUnits(putUnits(out, unit), low);
                i += 4;
            } else {
                out = putUnits(out, kReplacement);
                i += 2;
            }
        }
    }
    if (i + 1 == length && final) {
        out = putUnits(out, kReplacement);
        ++i;
    }
    *consumed = i;
    return static_cast<std::size_t>(out - start);
}

// An input without a BOM, by its first bytes (up to a 0x1A): undecided while ASCII, UTF-8
// when well-formed (a character cut at the end counts), Shift-JIS otherwise.
template <class Steps>
Encoding guessEncoding(const char* bytes, std::size_t length)
{
    const void* stop = std::memchr(bytes, 0x1A, length);  // nothing after it is text
    if (stop != nullptr) length = static_cast<std::size_t>(static_cast<const char*>(stop) - bytes);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t i = firstHighByte<Steps>(bytes, length);
    if (i == length) return kUndecided;
    i += validUtf8<Steps>(b + i, length - i);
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

// For an input that was undecided: its first byte above 0x7F decides by what follows, at
// most the decoder's window of it.
template <class Steps>
void decideLateEncoding(Decoder* decoder, const char* rest, std::size_t length)
{
    adoptEncoding(decoder, guessEncoding<Steps>(rest, length < decoder->window ? length : decoder->window));
}

// An ASCII stretch into the decoder's text: the bytes, or units.
template <bool stepped, class Steps>
char* putAscii(const Decoder* decoder, const unsigned char* in, std::size_t length, char* out)
{
    if (decoder->to != kUtf16Le) {
        std::memmove(out, in, length);
        return out + length;
    }
    std::size_t k = 0;
    if (stepped)
        for (; k + 64 <= length; k += 64) Steps::widen(in + k, out + 2 * k);
    for (; k < length; ++k) putUnit(out + 2 * k, in[k]);
    return out + 2 * length;
}

// decodeText (encoding.h) over a set of steps; the careful loops alone where not stepped.
template <bool stepped, class Steps>
std::size_t decodeText(Decoder* decoder, const unsigned char* in, std::size_t length, char* out,
                       std::size_t* consumed, bool final)
{
    std::size_t skipped = decoder->skip < length ? decoder->skip : length;
    decoder->skip -= skipped;
    in += skipped;
    length -= skipped;
    char* start = out;
    if (decoder->from == kUndecided) {
        const char* bytes = reinterpret_cast<const char*>(in);
        std::size_t ascii = stepped ? firstHighByte<Steps>(bytes, length) : 0;
        while (ascii < length && in[ascii] < 0x80) ++ascii;
        out = putAscii<stepped, Steps>(decoder, in, ascii, out);
        if (ascii < length) decideLateEncoding<Steps>(decoder, bytes + ascii, length - ascii);
        in += ascii;
        length -= ascii;
        skipped += ascii;
    }
    std::size_t taken = 0;
    if (length > 0 && !decoder->failed) {
        if (decoder->passThrough) {
            std::memmove(out, in, length);
            out += length;
            taken = length;
        } else if (decoder->from == kShiftJis) {
            out += decoder->to == kUtf16Le
                       ? fromShiftJis<true, stepped, Steps>(decoder, in, length, out, &taken, final)
                       : fromShiftJis<false, stepped, Steps>(decoder, in, length, out, &taken, final);
        } else if (decoder->from == kUtf16Le || decoder->from == kUtf16Be) {  // UTF-16 makes UTF-16
            out += decoder->from == kUtf16Be
                       ? unitsFromUtf16<true, stepped, Steps>(in, length, out, &taken, final)
                       : unitsFromUtf16<false, stepped, Steps>(in, length, out, &taken, final);
        } else {
            out += fromUtf8<stepped, Steps>(decoder, in, length, out, &taken, final);
        }
    }
    *consumed = skipped + taken;
    return static_cast<std::size_t>(out - start);
}

}  // namespace decoding
