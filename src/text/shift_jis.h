// Shift-JIS (code page 932) as the join reads and writes it: the code tables, made once
// from the system's converter (platform/code_page.h), the way back the program carries
// (platform/shift_jis_backwards.h), and a character at a time; its
// decoding a step at a time is text/shift_jis_steps.h. Its lead bytes are kShiftJisLeads
// (steps/characters.h).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/code_page.h"
#include "platform/shift_jis_backwards.h"
#include "steps/characters.h"
#include "text/decoder.h"
#include "text/utf8.h"

// Shift-JIS both ways, made once before the join where it may convert.
constexpr std::size_t kCodePageTableSize = 65536;  // a byte and the next
constexpr std::uint16_t kNoCharacter = 0xFFFF;  // a noncharacter: Shift-JIS never gives it

struct CodeTables {
    bool ready;
    bool usable;                           // false: the system's converter failed...
    SystemError error;                     // ...and why
    // By a byte and the one after it, next << 8 | byte (the two read at once, in
    // little-endian order): after a lead byte the pair's character, after any other byte
    // that byte's own; kNoCharacter where there is none.
    std::uint16_t byPair[kCodePageTableSize];
    // The same character's UTF-8 bytes as they are stored, their count in the fourth byte;
    // where there is none, one byte FF, which no UTF-8 holds.
    std::uint32_t utf8ByPair[kCodePageTableSize];
};
bool prepareCodeTables(CodeTables* tables);

constexpr unsigned char kUnmapped = '?';  // what Shift-JIS shows for a character it lacks

// The count of bytes of an entry of CodeTables::utf8ByPair, which follows them in memory.
inline unsigned utf8Count(std::uint32_t entry)
{
    return std::endian::native == std::endian::little ? entry >> 24 : entry & 0xFF;
}

namespace shift_jis {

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

// One character at in[0], where in[1] exists: what Python's codecs make of it, and
// whether it took both bytes. A lead byte whose pair maps takes both; otherwise it alone
// is the replacement and the next byte starts afresh.
inline std::size_t shiftJisCharacter(const std::uint16_t* byPair, const unsigned char* in,
                                     char32_t* character)
{
    unsigned byte = in[0];
    std::uint16_t c = byPair[unitAt(in)];
    *character = c != kNoCharacter ? c : kReplacement;
    return 1 + (isShiftJisLead(byte) && c != kNoCharacter);
}

}  // namespace shift_jis
