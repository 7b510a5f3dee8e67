#include "platform/code_page.h"

#include <windows.h>

namespace {

constexpr UINT kShiftJisCodePage = 932;

// The unit of one byte or pair: 0 where the code page has none; false where the
// conversion itself failed.
bool convert(const unsigned char* bytes, int length, std::uint16_t* unit)
{
    wchar_t wide[2];
    int made = MultiByteToWideChar(kShiftJisCodePage, MB_ERR_INVALID_CHARS,
                                   reinterpret_cast<const char*>(bytes), length, wide, 2);
    *unit = made == 1 ? static_cast<std::uint16_t>(wide[0]) : 0;
    return made > 0 || GetLastError() == ERROR_NO_UNICODE_TRANSLATION;
}

}  // namespace

bool readShiftJisTable(std::uint16_t* table)
{
    if (!IsValidCodePage(kShiftJisCodePage)) return false;
    for (unsigned lead = 0; lead < 256; ++lead) {
        unsigned char single = static_cast<unsigned char>(lead);
        if (!convert(&single, 1, &table[lead])) return false;
        if (!isShiftJisLead(lead)) continue;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            const unsigned char pair[2] = {single, static_cast<unsigned char>(trail)};
            if (!convert(pair, 2, &table[lead << 8 | trail])) return false;
        }
    }
    return true;
}
