// Windows only: text in UTF-16 for the wide-character API, in memory of its own rather than
// on the stack: a path may be 32767 units long.
#pragma once

#include <windows.h>

#include "platform/win32_calls.h"

constexpr int kWideTextSize = 32768;  // the longest path Windows takes, and its end

// Its memory comes from the process heap where it is made.
struct WideText {
    wchar_t* text = nullptr;  // kWideTextSize units, once obtained
    int length = 0;

    WideText() = default;
    WideText(const WideText&) = delete;
    WideText& operator=(const WideText&) = delete;
    ~WideText()
    {
        HANDLE heap = text != nullptr ? win32::GetProcessHeap() : nullptr;
        if (heap != nullptr) win32::HeapFree(heap, 0, text);  // a failure only keeps it
    }
};

// Its memory; false where there is none (ERROR_NOT_ENOUGH_MEMORY).
inline bool obtainWide(WideText* wide)
{
    if (wide->text != nullptr) return true;
    HANDLE heap = win32::GetProcessHeap();
    if (heap != nullptr)
        wide->text = static_cast<wchar_t*>(win32::HeapAlloc(heap, 0, kWideTextSize * sizeof(wchar_t)));
    if (wide->text == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return wide->text != nullptr;
}

// Converts a terminated byte string of the given code page; false when it does not fit
// (ERROR_INSUFFICIENT_BUFFER), the conversion failed or there was no memory for it.
inline bool widenText(const char* bytes, UINT codePage, WideText* wide)
{
    if (!obtainWide(wide)) return false;
    int made = win32::MultiByteToWideChar(codePage, 0, bytes, -1, wide->text, kWideTextSize);
    wide->length = made > 0 ? made - 1 : 0;
    return made > 0;
}
