// The helpers over a set's steps that the sets share, each written once. Included by the
// sets' headers, so that in the program they are compiled in each set's region with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "steps/steps.h"

// Whether p[0, length), 64 to 256 bytes, holds wanted: four steps, the first at p's start,
// the last at its end, that cover it between them; fewer bytes are looked through one by
// one. Both vector sets ask it so.
template <class Set>
inline bool holdsByteInFourSteps(const char* p, std::size_t length, char wanted)
{
    if (length < 64) return std::memchr(p, static_cast<unsigned char>(wanted), length) != nullptr;
    std::size_t last = length - 64;
    int found = Set::holds(p, wanted, false);  // all four asked, with no branch between
    found |= Set::holds(p + (last < 64 ? last : 64), wanted, false);
    found |= Set::holds(p + (last < 128 ? last : 128), wanted, false);
    found |= Set::holds(p + last, wanted, false);
    return found != 0;
}

// Whether four steps from p hold ill-formed UTF-8, a step at a time: the scalar and SSE2
// sets' way, which have no wider vectors to carry from step to step.
template <class Set>
inline bool holdsBadUtf8StepByStep(const unsigned char* p, std::uint32_t before)
{
    for (int i = 0; i < 256; i += 64) {
        if (Set::holdsBadUtf8(p + i, before)) return true;
        before = utf8Before(p + i + 64);
    }
    return false;
}

// Each bit the XOR of it and every bit below it, by a ladder of shifts: the scalar and SSE2
// sets' way, which have no carry-less multiplication.
inline std::uint64_t prefixXorByShifts(std::uint64_t bits)
{
    for (int shift = 1; shift < 64; shift *= 2) bits ^= bits << shift;
    return bits;
}
