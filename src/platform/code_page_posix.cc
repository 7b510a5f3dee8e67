#include "platform/code_page.h"

#include "platform/shift_jis_table.h"

namespace {

// The table backwards, made as the program is built: a unit's bytes, lead << 8 | trail or
// a single byte, 0 where the code page has none. Where two spellings give one character,
// the first wins: a single byte, then JIS's pairs before NEC's duplicates.
struct Backwards {
    std::uint16_t bytes[65536];
};

constexpr Backwards backwards()
{
    Backwards table{};
    for (unsigned byte = 0x80; byte < 0x100; ++byte)
        if (kShiftJisSingles[byte] != 0 && table.bytes[kShiftJisSingles[byte]] == 0)
            table.bytes[kShiftJisSingles[byte]] = static_cast<std::uint16_t>(byte);
    for (unsigned lead = 0x80; lead < 0x100; ++lead) {
        unsigned row = kPairRowOf[lead - 0x80];
        if (row == kNoPairRow) continue;
        for (unsigned trail = 0; trail < kTrailBytes; ++trail) {
            std::uint16_t unit = kShiftJisPairs[row][trail];
            if (unit >= 0x80 && table.bytes[unit] == 0)
                table.bytes[unit] = static_cast<std::uint16_t>(lead << 8 | (kFirstTrailByte + trail));
        }
    }
    return table;
}

constexpr Backwards kBackwards = backwards();

}  // namespace

// The table is the program's own: it never fails.
bool shiftJisUnit(const unsigned char* bytes, int length, std::uint16_t* unit, SystemError*)
{
    unsigned first = bytes[0];
    if (length == 1) {
        *unit = kShiftJisSingles[first];
        return true;
    }
    unsigned trail = bytes[1];
    unsigned row = first >= 0x80 ? kPairRowOf[first - 0x80] : kNoPairRow;
    bool pair = row != kNoPairRow && trail >= kFirstTrailByte && trail < kFirstTrailByte + kTrailBytes;
    *unit = pair ? kShiftJisPairs[row][trail - kFirstTrailByte] : 0;
    return true;
}

std::size_t unitsToShiftJis(const char16_t* units, std::size_t count, char* out)
{
    char* start = out;
    for (std::size_t i = 0; i < count; ++i) {
        unsigned unit = units[i];
        unsigned bytes = unit < 0x80 ? unit : kBackwards.bytes[unit];
        if (bytes == 0 && unit != 0) bytes = '?';
        // A pair of halves is one character, which Shift-JIS lacks: one '?'.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) ++i;
        if (bytes > 0xFF) *out++ = static_cast<char>(bytes >> 8);
        *out++ = static_cast<char>(bytes & 0xFF);
    }
    return static_cast<std::size_t>(out - start);
}
