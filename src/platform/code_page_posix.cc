#include "platform/code_page.h"

#include "platform/shift_jis_backwards.h"
#include "platform/shift_jis_table.h"

// The table is the program's own: it never fails.
bool shiftJisUnit(const unsigned char* bytes, int length, std::uint16_t* unit, SystemError*)
{
    unsigned first = bytes[0];
    if (length == 1) {
        *unit = kShiftJisSingles[first];
        return true;
    }
    unsigned trail = bytes[1];
    // Rows are indexed from 0x80, so 0x82 reads kPairRowOf[2]; kNoPairRow rules out the pair
    // lookup.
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
        unsigned bytes = unit < 0x80 ? unit : kShiftJisBackwards.bytes[unit];
        if (bytes == 0 && unit != 0) bytes = '?';
        // A pair of halves is one character, which Shift-JIS lacks: one '?'.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) ++i;
        if (bytes > 0xFF) *out++ = static_cast<char>(bytes >> 8);
        *out++ = static_cast<char>(bytes & 0xFF);
    }
    return static_cast<std::size_t>(out - start);
}
