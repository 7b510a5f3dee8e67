// Shift-JIS (code page 932) backwards: every UTF-16 unit's bytes, the one table the console
// and the join write Shift-JIS with. Made as the program is built, from the table the
// program carries (shift_jis_table.h, which scripts/shift-jis-table makes from the C
// library's converter) and Windows' few single bytes of its own.
#pragma once

#include <cstdint>

// Single bytes that Windows' code page 932 (and Python's cp932) give characters of their
// own, where other converters know none: the byte, its unit.
constexpr std::uint16_t kCodePage932Extras[][2] = {
    {0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3}};

// By a unit, its bytes: lead << 8 | trail, or a single byte; 0 where code page 932 has
// none. Where two spellings give one character, the first wins: a single byte, then JIS's
// pairs before NEC's duplicates.
struct ShiftJisBackwards {
    std::uint16_t bytes[65536];
};
extern const ShiftJisBackwards kShiftJisBackwards;
