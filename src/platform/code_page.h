// The system's converter of Shift-JIS (code page 932), the program's own encoding and the
// ANSI code page of a Japanese Windows. One implementation per platform: code_page_posix.cc
// (the table the program carries, made from iconv by scripts/shift-jis-table),
// code_page_win32.cc (the system's MultiByteToWideChar). What the text rules make of it is
// in text/shift_jis.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/system_error.h"

// The UTF-16 unit of one byte, or of two bytes (length 2) that make one character, into
// *unit: 0 where the code page has none, or the two bytes are not one character. False
// where the system's converter failed, with its reason in *error.
bool shiftJisUnit(const unsigned char* bytes, int length, std::uint16_t* unit, SystemError* error);

// UTF-16 units as Shift-JIS bytes, '?' for a character the code page lacks (a lone half of
// a pair too): the bytes made, at most 2 a unit. Where the system's converter fails, as
// far as it got.
std::size_t unitsToShiftJis(const char16_t* units, std::size_t count, char* out);
