// What every set of steps offers: ScalarSteps (scalar.h), Sse2Steps (sse2.h) and Avx2Steps
// (avx2.h) hold the same primitives, each a real implementation. The kernels of the rooms
// above (the survey and index of a block, the decoders, the row loop) are templates over a
// set, compiled once for each set of the list (set_list.h); the run takes the processor's
// best set, chosen once (step_set.h), and passes it down. docs/design.md explains the masks,
// the slack and the choice.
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
//   hold(p), put(p, held)     kLineWindow bytes kept in registers (Steps::Held), and put
//                             back, as where a fixed copy beside them must leave them
//   window(p, byte)           the mask of the bytes of p[0, kLineWindow) that are byte
//   holdsBadUtf8(p, before)   whether the step holds ill-formed UTF-8, after the four bytes
//                             before it (before, p[-1] in its top byte; 0 at a fresh start),
//                             which a step found well-formed; a character cut by the step's
//                             end is no error, the next step tells
//   swapUnits(in, out)        64 units from one byte order into the other
//   utf8ToUnits(p, length, &out)
//                             well-formed UTF-8 of whole characters, p[0, length), into
//                             UTF-16LE units at out: as many characters from its start as
//                             the set takes at once, leaving fewer than 64 bytes; the
//                             bytes taken
#pragma once

#include <cstddef>

#include "steps/set_list.h"

// Every buffer scanned or copied by steps keeps this many spare bytes past its data: a step
// may read into them, and a stretch of a line may start at the data's last byte.
constexpr std::size_t kScanSlack = 128;
// A stretch of a line up to this long is copied in one fixed move, whatever its length.
constexpr std::size_t kStretchCopy = kScanSlack;
// Where a short line is copied and its LF looked for first.
constexpr std::size_t kLineWindow = 32;
