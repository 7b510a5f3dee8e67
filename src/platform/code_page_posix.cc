#include "platform/code_page.h"

#include "platform/shift_jis_table.h"

bool readShiftJisTable(std::uint16_t* table)
{
    for (unsigned byte = 0; byte < 256; ++byte) table[byte] = kShiftJisSingles[byte];
    unsigned place = 0;
    for (unsigned lead = 0x81; lead < 256; ++lead) {
        if (!isShiftJisLead(lead)) continue;
        for (unsigned trail = 0; trail < kTrailBytes; ++trail)
            table[lead << 8 | (trail + kFirstTrailByte)] = kShiftJisPairs[place][trail];
        ++place;
    }
    return true;
}
