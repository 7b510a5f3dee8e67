#include "platform/code_page.h"

#include <windows.h>

namespace {

constexpr UINT kShiftJis = 932;

std::uint16_t convert(const unsigned char* bytes, int length)
{
    wchar_t unit[2];
    int made = MultiByteToWideChar(kShiftJis, MB_ERR_INVALID_CHARS,
                                   reinterpret_cast<const char*>(bytes), length, unit, 2);
    return made == 1 ? static_cast<std::uint16_t>(unit[0]) : 0;
}

}  // namespace

bool readShiftJisTable(std::uint16_t* table)
{
    if (!IsValidCodePage(kShiftJis)) return false;
    for (unsigned lead = 0; lead < 256; ++lead) {
        unsigned char single = static_cast<unsigned char>(lead);
        table[lead] = convert(&single, 1);
        if (lead < 0x81 || lead > 0xFC || (lead > 0x9F && lead < 0xE0)) continue;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            const unsigned char pair[2] = {single, static_cast<unsigned char>(trail)};
            table[lead << 8 | trail] = convert(pair, 2);
        }
    }
    return true;
}
