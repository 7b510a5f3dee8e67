#include "platform/code_page.h"

#include <windows.h>

#include "platform/win32_calls.h"

namespace {

constexpr UINT kShiftJisCodePage = 932;

}  // namespace

bool shiftJisUnit(const unsigned char* bytes, int length, std::uint16_t* unit, SystemError* error)
{
    wchar_t wide[2];
    int made = win32::MultiByteToWideChar(kShiftJisCodePage, MB_ERR_INVALID_CHARS,
                                          reinterpret_cast<const char*>(bytes), length, wide, 2);
    *unit = made == 1 ? static_cast<std::uint16_t>(wide[0]) : 0;
    // Bytes it has no character for are no failure; a code page it lacks is.
    DWORD why = made > 0 ? NO_ERROR : GetLastError();
    if (made > 0 || why == ERROR_NO_UNICODE_TRANSLATION) return true;
    keepError(error, why);
    return false;
}

std::size_t unitsToShiftJis(const char16_t* units, std::size_t count, char* out)
{
    // UTF-16 units, as WCHAR is on Windows.
    static_assert(sizeof(char16_t) == sizeof(wchar_t));
    int made = win32::WideCharToMultiByte(kShiftJisCodePage, 0, reinterpret_cast<const wchar_t*>(units),
                                          static_cast<int>(count), out, static_cast<int>(2 * count), "?", nullptr);
    return made > 0 ? static_cast<std::size_t>(made) : 0;
}
