#include "platform/code_page.h"

#include <cstddef>
#include <iconv.h>

namespace {

std::uint16_t convert(iconv_t converter, const unsigned char* bytes, std::size_t length)
{
    unsigned char unit[8];
    char* in = reinterpret_cast<char*>(const_cast<unsigned char*>(bytes));
    char* out = reinterpret_cast<char*>(unit);
    std::size_t inLeft = length, outLeft = sizeof unit;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    std::size_t done = iconv(converter, &in, &inLeft, &out, &outLeft);
    if (done == static_cast<std::size_t>(-1) || inLeft != 0 || sizeof unit - outLeft != 2)
        return 0;
    return static_cast<std::uint16_t>(unit[0] | unit[1] << 8);
}

}  // namespace

bool readShiftJisTable(std::uint16_t* table)
{
    iconv_t converter = iconv_open("UTF-16LE", "CP932");
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    for (unsigned lead = 0; lead < 256; ++lead) {
        unsigned char single = static_cast<unsigned char>(lead);
        table[lead] = convert(converter, &single, 1);
        if (lead < 0x81 || lead > 0xFC || (lead > 0x9F && lead < 0xE0)) continue;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            const unsigned char pair[2] = {single, static_cast<unsigned char>(trail)};
            table[lead << 8 | trail] = convert(converter, pair, 2);
        }
    }
    iconv_close(converter);
    return true;
}
