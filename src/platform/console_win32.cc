#include "platform/console_io.h"

#include <windows.h>

#include <cstring>

#include "platform/wide_text.h"
#include "platform/win32_calls.h"

namespace {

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

void openConsoleOutput(ConsoleOutput* output, FileHandle file)
{
    // A console is written its characters through the wide API, whatever its code page:
    // bytes written to it could be cut between the two of a Shift-JIS character, as a
    // console may take fewer than it was given.
    output->file = file;
    output->terminal = isConsole(output->file);
    output->display = output->terminal ? kDisplayCharacters : kDisplayBytes;
    output->failed = false;
}

// What reaches a console here is received bytes, in the ANSI code page: the program's own
// texts go by writeWideText.
void writeConsoleOutput(ConsoleOutput* output, const char* bytes, std::size_t length)
{
    if (output->display == kDisplayCharacters)
        writeConverted(output, bytes, length, CP_ACP);
    else if (!writeFile(output->file, bytes, length, nullptr))
        output->failed = true;
}

bool writeWideText(ConsoleOutput* output, const char16_t* units, std::size_t count)
{
    if (output->display != kDisplayCharacters) return false;
    // UTF-16 units, as WCHAR is on Windows.
    static_assert(sizeof(char16_t) == sizeof(wchar_t));
    writeWide(output, reinterpret_cast<const wchar_t*>(units), static_cast<int>(count));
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

bool systemWords(unsigned long code, SystemWords* words)
{
    auto* units = reinterpret_cast<wchar_t*>(words->bytes);
    constexpr DWORD kUnits = kWordsSize / sizeof(wchar_t);
    DWORD made = win32::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                       nullptr, static_cast<DWORD>(code), 0, units, kUnits, nullptr);
    while (made > 0 && (units[made - 1] == L'\r' || units[made - 1] == L'\n' || units[made - 1] == L' '))
        --made;  // its line end
    words->form = kWordsUtf16;
    words->length = made * sizeof(wchar_t);
    return made > 0;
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
