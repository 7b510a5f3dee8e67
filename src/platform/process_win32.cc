#include "platform/process.h"

#include <windows.h>

#include "platform/wide_text.h"
#include "platform/win32_calls.h"

namespace {

// Quotes one argument so that the C runtime's command-line split gives it back unchanged.
bool appendQuoted(const wchar_t* argument, wchar_t* line, int* length, int size)
{
    auto put = [&](wchar_t c) {
        if (*length >= size - 1) return false;
        line[(*length)++] = c;
        return true;
    };
    if (!put(L'"')) return false;
    for (const wchar_t* c = argument;; ++c) {
        int backslashes = 0;
        while (*c == L'\\') ++backslashes, ++c;
        // Backslashes are doubled only where a quote follows: the closing one, or a quote
        // of the name, which is escaped too.
        int count = *c == L'\0' || *c == L'"' ? 2 * backslashes : backslashes;
        for (int i = 0; i < count; ++i)
            if (!put(L'\\')) return false;
        if (*c == L'\0') break;
        if ((*c == L'"' && !put(L'\\')) || !put(*c)) return false;
    }
    if (!put(L'"')) return false;
    line[*length] = L'\0';
    return true;
}

// The program in the system folder, by its full path: a search would look in the
// program's own and the working folder first, where anybody may have planted a copy.
bool inSystemFolder(const WideText& name, WideText* path)
{
    if (!obtainWide(path)) return false;
    UINT length = win32::GetSystemDirectoryW(path->text, kWideTextSize);
    if (length == 0 || length + 1 + static_cast<UINT>(name.length) >= kWideTextSize)
        return false;
    path->text[length++] = L'\\';
    for (int i = 0; i <= name.length; ++i) path->text[length++] = name.text[i];
    path->length = static_cast<int>(length) - 1;
    return true;
}

}  // namespace

void runAndWait(const char* program, const char* argument)
{
    WideText name, wideArgument, programPath;
    if (!widenText(program, CP_UTF8, &name) || !widenText(argument, CP_UTF8, &wideArgument) ||
        !inSystemFolder(name, &programPath))
        return;
    // The program name (a constant, without quotes) has a rule of its own: quoted as it is.
    WideText line;
    if (!obtainWide(&line)) return;
    int length = 0;
    line.text[length++] = L'"';
    for (int i = 0; i < name.length; ++i) line.text[length++] = name.text[i];
    line.text[length++] = L'"';
    line.text[length++] = L' ';
    if (!appendQuoted(wideArgument.text, line.text, &length, kWideTextSize)) return;

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // No command interpreter: the name's &, ^, % and parentheses are just characters.
    if (!win32::CreateProcessW(programPath.text, line.text, nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process))
        return;
    win32::CloseHandle(process.hThread);
    win32::WaitForSingleObject(process.hProcess, INFINITE);
    win32::CloseHandle(process.hProcess);
}
