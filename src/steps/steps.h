// What every set of steps offers: ScalarSteps (scalar.h), Sse2Steps (sse2.h) and Avx2Steps
// (avx2.h) hold the same primitives, each a real implementation. The kernels of the rooms
// above (the survey and index of a block, the decoders, the row loop) are templates over a
// set, compiled once for each set of the list (set_list.h) inside the set's target region
// (region_begin.h); the run takes the processor's best set, chosen once (step_set.h), and
// passes it down. docs/design.md explains the masks, the slack and the choice.
//
// A step is 64 bytes, or 64 UTF-16LE units (128 bytes); a mask has one bit per byte or
// unit of it, the lowest for the first.
//   bytes(p, byte)            the bytes that are byte
//   highBytes(p)              the bytes above 0x7F
//   holds(p, byte, orHigh)    whether a byte is byte, or (orHigh) above 0x7F
//   holdsEither(p, byte, other, orHigh)
//                             whether a byte is byte or other, or (orHigh) above 0x7F
//   units(p, unit)            the units that are unit
//   surrogateOr(p, unit)      whether a unit is a surrogate, or unit
//   holdsUnit(p, length, unit) whether the units of p[0, length), an even length that need
//                             not be a step, hold unit; nothing past length is read
//   holdsByte(p, length, byte) whether p[0, length), at most 256 bytes, holds byte; nothing
//                             past length is read
//   leadCandidates(p, ascii)  the bytes that may lead a Shift-JIS pair (kShiftJisLeads);
//                             *ascii tells whether all 64 are ASCII
//   widen(in, out)            64 ASCII bytes as 64 units
//   copyUnits(in, out, big)   64 units, from UTF-16BE where big, when none is a surrogate;
//                             false, with nothing written, otherwise; out may stand before in
//   copyStretch(out, in)      kStretchCopy bytes
//   copyLine(out, in, size)   kLineWindow bytes, the rest of kStretchCopy only where size is
//                             longer
//   copyWindow(out, in)       kLineWindow bytes; the mask of their LFs
//   hold(p), put(p, held)     kLineWindow bytes kept in registers (Set::Held), and put
//                             back, as where a fixed copy beside them must leave them
//   spread(byte)              a window of byte, held
//   matches(window, wanted)   the mask of the bytes of a held window that equal wanted's
//   window(p, byte)           the mask of the bytes of p[0, kLineWindow) that are byte
//   holdsBadUtf8(p, before)   whether the step holds ill-formed UTF-8, after the four bytes
//                             before it (before, p[-1] in its top byte; 0 at a fresh start),
//                             which a step found well-formed; a character cut by the step's
//                             end is no error, the next step tells
//   holdsBadUtf8InFour(p, before)
//                             the same of four steps, p[0, 256), asked at once
//   prefixXor(bits)           each bit the XOR of it and every bit below it: a mask of
//                             quotes turned into one of what stands inside them
//   swapUnits(in, out)        64 units from one byte order into the other
//   utf8ToUnits(p, length, &out)
//                             well-formed UTF-8 of whole characters, p[0, length), into
//                             UTF-16LE units at out: as many characters from its start as
//                             the set takes at once, leaving fewer than 64 bytes; the
//                             bytes taken
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "steps/characters.h"
#include "steps/set_list.h"

// Every buffer scanned or copied by steps keeps this many spare bytes past its data: a step
// may read into them, and a stretch of a line may start at the data's last byte.
constexpr std::size_t kScanSlack = 128;
// A stretch of a line up to this long is copied in one fixed move, whatever its length.
constexpr std::size_t kStretchCopy = kScanSlack;
// The room of a buffer of size bytes that keeps the slack: what its data may fill. Every
// such buffer's room is reckoned here; one smaller than its slack has none.
constexpr std::size_t roomOf(std::size_t size) { return size > kScanSlack ? size - kScanSlack : 0; }
// Where a short line is copied and its LF looked for first.
constexpr std::size_t kLineWindow = 32;

// Helpers the sets share, each written once: what a set does not do in its own vectors.
// Those over a set's steps are in steps/shared.h, compiled in the set's region.

// The four bytes that end at p, p[-1] in the top byte: what the next step is checked after.
inline std::uint32_t utf8Before(const unsigned char* p)
{
    return std::uint32_t{p[-4]} | std::uint32_t{p[-3]} << 8 | std::uint32_t{p[-2]} << 16 |
           std::uint32_t{p[-1]} << 24;
}

// Whether the units of p[0, length), an even length, hold unit, one unit at a time: the
// scalar set's way, and the vector sets' for what is shorter than their vector.
inline bool holdsUnitOneByOne(const char* p, std::size_t length, std::uint16_t unit)
{
    for (std::size_t i = 0; i + 1 < length; i += 2)
        if (unitAt(p + i) == unit) return true;
    return false;
}

// Sixteen bytes of ASCII, or four characters, one after the other: at most 16 bytes.
inline std::size_t utf8Group(const unsigned char* p, char** out)
{
    std::uint64_t words[2];
    std::memcpy(words, p, 16);
    if (((words[0] | words[1]) & 0x8080808080808080) == 0) {
        for (unsigned i = 0; i < 16; ++i) *out = putUnit(*out, p[i]);
        return 16;
    }
    std::size_t i = 0;
    for (int k = 0; k < 4; ++k) {
        unsigned lead = p[i];
        if (lead < 0x80) {
            *out = putUnit(*out, lead);
            i += 1;
        } else if (lead < 0xE0) {
            *out = putUnit(*out, (lead & 0x1F) << 6 | (p[i + 1] & 0x3Fu));
            i += 2;
        } else if (lead < 0xF0) {
            *out = putUnit(
                *out, (lead & 0x0F) << 12 | (p[i + 1] & 0x3Fu) << 6 | (p[i + 2] & 0x3Fu));
            i += 3;
        } else {
            unsigned c = (lead & 0x07) << 18 | (p[i + 1] & 0x3Fu) << 12 | (p[i + 2] & 0x3Fu) << 6 |
                         (p[i + 3] & 0x3Fu);
            *out = putUnit(*out, kHighHalf + ((c - 0x10000) >> 10));
            *out = putUnit(*out, kLowHalf + ((c - 0x10000) & 0x3FF));
            i += 4;
        }
    }
    return i;
}
