#include "platform/console_io.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "platform/wide_text.h"
#include "platform/win32_calls.h"

namespace {

constexpr UINT kShiftJisCodePage = 932;  // the program's own texts, on a pipe or a file

HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

bool isConsole(FileHandle file)
{
    DWORD mode;
    return file != kNoFile && win32::GetConsoleMode(handleOf(file), &mode);
}

void writeWide(ConsoleOutput* output, const wchar_t* text, int length)
{
    while (length > 0) {
        DWORD put = 0;
        if (!win32::WriteConsoleW(handleOf(output->file), text, static_cast<DWORD>(length), &put,
                                  nullptr) || put == 0) {
            output->failed = true;
            return;
        }
        text += put;
        length -= static_cast<int>(put);
    }
}

// Bytes of a code page shown through the wide console API. Bytes it cannot convert are not
// a failure of the run: what is ASCII of them is shown, the rest as '?'. ASCII alone is
// shown as it is.
void writeConverted(ConsoleOutput* output, const char* bytes, std::size_t length, UINT codePage)
{
    wchar_t wide[4096];  // a chunk of printExpanded, at most 2048 bytes
    // ASCII (a number, an encoding's name) is the same in every code page: no call.
    bool ascii = true;
    for (std::size_t i = 0; i < length && ascii; ++i) ascii = (bytes[i] & 0x80) == 0;
    int made = ascii ? 0 : win32::MultiByteToWideChar(codePage, 0, bytes, static_cast<int>(length), wide, 4096);
    if (made <= 0 && length > 0) {
        made = static_cast<int>(length < 4096 ? length : 4096);
        for (int i = 0; i < made; ++i) wide[i] = (bytes[i] & 0x80) == 0 ? static_cast<wchar_t>(bytes[i]) : L'?';
    }
    writeWide(output, wide, made);
}

}  // namespace

void openConsoleOutput(ConsoleOutput* output)
{
    // A console is written its characters through the wide API, whatever its code page:
    // bytes written to it could be cut between the two of a Shift-JIS character, as a
    // console may take fewer than it was given.
    output->file = standardOutput();
    output->terminal = isConsole(output->file);
    output->display = output->terminal ? kDisplayConverted : kDisplayBytes;
    output->failed = false;
}

// What reaches a console here is received bytes, in the ANSI code page: the program's own
// texts went by writeWideText.
void writeConsoleOutput(ConsoleOutput* output, const char* bytes, std::size_t length, bool)
{
    if (output->display == kDisplayConverted)
        writeConverted(output, bytes, length, CP_ACP);
    else if (!writeFile(output->file, bytes, length, nullptr))
        output->failed = true;
}

bool writeWideText(ConsoleOutput* output, const char16_t* text)
{
    if (output->display != kDisplayConverted) return false;
    // UTF-16 units, as WCHAR is on Windows.
    static_assert(sizeof(char16_t) == sizeof(wchar_t));
    std::size_t length = std::char_traits<char16_t>::length(text);
    writeWide(output, reinterpret_cast<const wchar_t*>(text), static_cast<int>(length));
    return true;
}

bool showNameByPath(ConsoleOutput* output, const char*, const char* path)
{
    // A name outside the ANSI code page arrives in its bytes as question marks: a console
    // is shown its real name instead. Pipes and files get the bytes, as does a console
    // where the path cannot be converted.
    WideText wide;
    if (!output->terminal || path == nullptr || !widenText(path, CP_UTF8, &wide)) return false;
    writeWide(output, wide.text, wide.length);
    return true;
}

bool writeReason(ConsoleOutput* output, unsigned long code)
{
    WideText text;
    DWORD made = obtainWide(&text) ? win32::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM |
                                                               FORMAT_MESSAGE_IGNORE_INSERTS,
                                                           nullptr, static_cast<DWORD>(code), 0,
                                                           text.text, kWideTextSize, nullptr)
                                   : 0;
    while (made > 0 && (text.text[made - 1] == L'\r' || text.text[made - 1] == L'\n' ||
                        text.text[made - 1] == L' '))
        --made;  // its line end
    if (made == 0) return false;
    if (output->display == kDisplayConverted) {
        writeWide(output, text.text, static_cast<int>(made));
        return true;
    }
    // A pipe or a file takes Shift-JIS, as every text; what it lacks is shown as '?'.
    char bytes[2 * 1024];
    for (DWORD at = 0; at < made;) {
        DWORD take = made - at < 1024 ? made - at : 1024;
        if (take < made - at && IS_HIGH_SURROGATE(text.text[at + take - 1])) --take;
        int put = win32::WideCharToMultiByte(kShiftJisCodePage, 0, text.text + at, static_cast<int>(take),
                                             bytes, sizeof bytes, "?", nullptr);
        if (put <= 0) break;  // shown as far as it could be
        if (!writeFile(output->file, bytes, static_cast<std::size_t>(put), nullptr)) output->failed = true;
        at += take;
    }
    return true;
}

TypedForm typedForm(FileHandle input)
{
    return isConsole(input) ? kTypedCharacters : kTypedBytes;
}

NameOutcome nameFromTyped(FileHandle input, const char* typed, std::size_t length, char* name,
                          std::size_t nameSize, char* path, std::size_t pathSize,
                          SystemError* error)
{
    if (length >= 2 && typed[0] == '"' && typed[length - 1] == '"') {
        ++typed;
        length -= 2;
    }
    // Typed on a console the characters arrive as UTF-8, the file-name encoding; through a
    // pipe, in the ANSI code page, as the names received are.
    UINT from = isConsole(input) ? CP_UTF8 : CP_ACP, to = from == CP_UTF8 ? CP_ACP : CP_UTF8;
    char* same = from == CP_UTF8 ? path : name;
    char* other = from == CP_UTF8 ? name : path;
    std::size_t otherSize = from == CP_UTF8 ? nameSize : pathSize;
    if (length >= (from == CP_UTF8 ? pathSize : nameSize)) return kNameRefused;
    std::memcpy(same, typed, length);
    same[length] = '\0';
    // What does not fit is the user's to type again; any other failure is the system's.
    WideText wide;
    bool widened = widenText(same, from, &wide);
    int made = widened ? win32::WideCharToMultiByte(to, 0, wide.text, -1, other,
                                                    static_cast<int>(otherSize), nullptr, nullptr)
                       : 0;
    if (made > 0) return kNameTaken;
    DWORD why = GetLastError();
    if (why == ERROR_INSUFFICIENT_BUFFER) return kNameRefused;
    keepError(error, why);
    std::memcpy(name, typed, length < nameSize ? length : nameSize - 1);
    name[length < nameSize ? length : nameSize - 1] = '\0';
    std::memcpy(path, typed, length);  // length fits pathSize, checked above
    path[length] = '\0';
    return kNameFailed;
}
