// Windows only: text in UTF-16 for the wide-character API.
#pragma once

#include <windows.h>

#include "platform/win32_calls.h"

constexpr int kWideTextSize = 32768;  // the longest path Windows takes

struct WideText {
    wchar_t text[kWideTextSize];
    int length;
};

// Converts a terminated byte string of the given code page; false when it does not fit
// (ERROR_INSUFFICIENT_BUFFER) or the conversion failed.
inline bool widenText(const char* bytes, UINT codePage, WideText* wide)
{
    int made = win32::MultiByteToWideChar(codePage, 0, bytes, -1, wide->text, kWideTextSize);
    wide->length = made > 0 ? made - 1 : 0;
    return made > 0;
}
