#include "platform/code_page.h"

#include "platform/shift_jis_table.h"

bool shiftJisUnit(const unsigned char* bytes, int length, std::uint16_t* unit)
{
    unsigned lead = bytes[0];
    if (length == 1) {
        *unit = kShiftJisSingles[lead];
        return true;
    }
    unsigned trail = bytes[1];
    bool pair = isShiftJisLead(lead) && trail >= kFirstTrailByte &&
                trail < kFirstTrailByte + kTrailBytes;
    unsigned place = lead < 0xE0 ? lead - 0x81 : lead - 0xE0 + 0x1F;
    *unit = pair ? kShiftJisPairs[place][trail - kFirstTrailByte] : 0;
    return true;
}
