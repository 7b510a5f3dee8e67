/*
 * Inverts the table of Shift-JIS bytes into one indexed by UTF-16 unit, in three passes where a
 * unit that already has bytes keeps them.
 */
#include "platform/shift_jis_backwards.h"

#include "platform/shift_jis_table.h"

namespace {

constexpr ShiftJisBackwards backwards()
{
    ShiftJisBackwards table{};
    for (const auto& extra : kCodePage932Extras) table.bytes[extra[1]] = extra[0];
    for (unsigned byte = 0x80; byte < 0x100; ++byte)
        if (kShiftJisSingles[byte] != 0 && table.bytes[kShiftJisSingles[byte]] == 0)
            table.bytes[kShiftJisSingles[byte]] = static_cast<std::uint16_t>(byte);
    for (unsigned lead = 0x80; lead < 0x100; ++lead) {
        unsigned row = kPairRowOf[lead - 0x80];
        if (row == kNoPairRow) continue;
        for (unsigned trail = 0; trail < kTrailBytes; ++trail) {
            std::uint16_t unit = kShiftJisPairs[row][trail];
            // Units below 0x80, 0 among them, are passed over, so no pair stands for an ASCII
            // unit.
            if (unit >= 0x80 && table.bytes[unit] == 0)
                table.bytes[unit] = static_cast<std::uint16_t>(lead << 8 | (kFirstTrailByte + trail));
        }
    }
    return table;
}

}  // namespace

// The header's extern declaration gives this constant external linkage, which constexpr alone
// would not.
constexpr ShiftJisBackwards kShiftJisBackwards = backwards();
