// Shift-JIS decoded a step at a time where the text allows it, written once over a set of
// steps and compiled in each set's region; a character at a time where it does not.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "steps/characters.h"
#include "text/decoder.h"
#include "steps/region_only.h"
#include "text/shift_jis.h"
#include "text/utf8.h"

namespace {
namespace shift_jis_steps {

using shift_jis::leadBytes;
using shift_jis::shiftJisCharacter;

// A step's lead bytes, and whether all 64 bytes are ASCII: found a step ahead of its turn,
// so that its loop over characters need not wait for them.
struct ShiftJisStep {
    std::uint64_t leading;
    bool ascii;
};

template <class Set>
inline ShiftJisStep shiftJisStep(const unsigned char* in)
{
    ShiftJisStep step;
    step.leading = leadBytes(Set::leadCandidates(in, &step.ascii));
    return step;
}

// Where the step after one starts: 65 bytes on where its last byte leads a pair.
inline std::size_t stepLength(const ShiftJisStep& step) { return 64 + (step.leading >> 63); }

// Text into UTF-16LE units 64 bytes a step; 0 where a pair does not map (the careful loop
// does the step instead), else the bytes taken. The units are written as they are looked
// up: at most twice the bytes, which a decoding read keeps room for ahead of its input.
template <class Set>
std::size_t shiftJisStretchToUnits(const std::uint16_t* byPair, const unsigned char* in,
                                   const ShiftJisStep& step, char** out)
{
    if (step.ascii) {
        Set::widen(in, *out);
        *out += 128;
        return 64;
    }
    char* at = *out;
    for (std::uint64_t starts = ~(step.leading << 1); starts != 0; starts &= starts - 1)
        at = putUnit(at, byPair[unitAt(in + static_cast<unsigned>(std::countr_zero(starts)))]);
    if (Set::holdsUnit(*out, static_cast<std::size_t>(at - *out), kNoCharacter)) return 0;
    *out = at;
    return stepLength(step);
}

// The same into UTF-8, a look-up of each character's bytes, written as they are found.
template <class Set>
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
        std::uint32_t bytes = tables->utf8ByPair[unitAt(in + static_cast<unsigned>(std::countr_zero(starts)))];
        std::memcpy(at, &bytes, 4);  // the count after them is overwritten by what follows
        at += utf8Count(bytes);
    }
    // A pair without a character put a byte FF, which no UTF-8 holds; a step makes at most
    // 195 bytes.
    if (Set::holdsByte(*out, static_cast<std::size_t>(at - *out), '\xFF')) return 0;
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
template <bool wide, bool stepped, class Set>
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
            if (in + i != ahead) step = shiftJisStep<Set>(in + i);
            // The next step's lead bytes, found before this one's characters are taken.
            std::size_t after = i + stepLength(step);
            ShiftJisStep next{};
            ahead = after + 65 <= length ? in + after : nullptr;
            if (ahead != nullptr) next = shiftJisStep<Set>(ahead);
            std::size_t taken = wide ? shiftJisStretchToUnits<Set>(byPair, in + i, step, &out)
                                     : shiftJisStretchToUtf8<Set>(decoder->tables, in + i, step, &out);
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

}  // namespace shift_jis_steps
}  // namespace
