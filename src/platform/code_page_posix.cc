/*
 * Looks Shift-JIS characters up in constant tables, one for single bytes and one for pairs.
 */
#include "platform/code_page.h"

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
