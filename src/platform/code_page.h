// Shift-JIS (code page 932): the program's own encoding, and the ANSI code page of a
// Japanese Windows. One implementation per platform: code_page_posix.cc (the table the
// program carries, made from iconv by scripts/shift-jis-table), code_page_win32.cc (the
// system's MultiByteToWideChar).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t kCodePageTableSize = 65536;

// Lead bytes 0x81 to 0x9F and 0xE0 to 0xFC, told without a branch.
inline bool isShiftJisLead(unsigned byte)
{
    return (byte - 0x81 < 0x1F) | (byte - 0xE0 < 0x1D);
}

// Fills table[byte] for every single byte and table[lead << 8 | trail] for every pair the
// converter knows, with its UTF-16 unit; 0 where it knows none. Lead bytes are at least
// 0x81, so the two kinds never meet. False when the system's converter failed: then the
// table must not be used.
bool readShiftJisTable(std::uint16_t* table);
