#include "text/shift_jis.h"

#include <utility>

bool prepareCodeTables(CodeTables* tables)
{
    if (tables->ready) return tables->usable;
    tables->ready = true;
    std::uint16_t* table = tables->byPair;  // first as the system gives it
    std::memset(table, 0, sizeof tables->byPair);
    std::memset(tables->utf8ByPair, 0, sizeof tables->utf8ByPair);
    tables->usable = false;
    for (unsigned lead = 0; lead < 256; ++lead) {
        unsigned char bytes[2] = {static_cast<unsigned char>(lead), 0};
        if (!shiftJisUnit(bytes, 1, &table[lead], &tables->error)) return false;
        if (!isShiftJisLead(lead)) continue;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            bytes[1] = static_cast<unsigned char>(trail);
            if (!shiftJisUnit(bytes, 2, &table[lead << 8 | trail], &tables->error)) return false;
        }
    }
    tables->usable = true;
    for (const auto& extra : kCodePage932Extras) table[extra[0]] = extra[1];
    // Then by a byte and the next: every row of a byte that leads no pair holds its own.
    std::uint16_t singles[256];
    for (unsigned byte = 0; byte < 256; ++byte)
        singles[byte] = byte < 0x80 ? static_cast<std::uint16_t>(byte)
                                    : table[byte] != 0 ? table[byte] : kNoCharacter;
    for (unsigned byte = 0; byte < 256; ++byte) {
        std::uint16_t* row = table + (byte << 8);
        for (unsigned next = 0; next < 256; ++next)
            row[next] = !isShiftJisLead(byte) ? singles[byte]
                        : row[next] != 0     ? row[next]
                                             : kNoCharacter;
    }
    // Kept with the next byte high, as two bytes read at once in little-endian order are.
    for (unsigned byte = 0; byte < 256; ++byte)
        for (unsigned next = byte + 1; next < 256; ++next)
            std::swap(table[byte << 8 | next], table[next << 8 | byte]);
    // And in UTF-8, the bytes in the order they are stored, then their count.
    for (std::size_t pair = 0; pair < kCodePageTableSize; ++pair) {
        char bytes[4] = {};
        bytes[3] = static_cast<char>(putUtf8(bytes, table[pair]) - bytes);
        if (table[pair] == kNoCharacter) std::memcpy(bytes, "\xFF\0\0\1", 4);
        std::memcpy(&tables->utf8ByPair[pair], bytes, 4);
    }
    return true;
}
