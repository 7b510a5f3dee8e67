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

// The UTF-16 unit of one byte, or of a lead byte and its trail byte (length 2), into
// *unit: 0 where the code page has none. False where the system's converter failed.
bool shiftJisUnit(const unsigned char* bytes, int length, std::uint16_t* unit);
