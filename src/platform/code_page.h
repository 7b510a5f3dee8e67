// The system's own converter for Shift-JIS (code page 932): the program's own encoding,
// and the ANSI code page of a Japanese Windows. One implementation per platform:
// code_page_posix.cc (iconv), code_page_win32.cc (MultiByteToWideChar).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t kCodePageTableSize = 65536;

// Fills table[byte] for every single byte and table[lead << 8 | trail] for every pair the
// converter knows, with its UTF-16 unit; 0 where it knows none. Lead bytes are at least
// 0x81, so the two kinds never meet. False when there is no converter.
bool readShiftJisTable(std::uint16_t* table);
