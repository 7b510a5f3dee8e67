#include "common/console.h"

#include <windows.h>

#include <cstring>

#include "platform/wide_text.h"

namespace {

constexpr UINT kShiftJis = 932;

HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

bool isConsole(FileHandle file)
{
    DWORD mode;
    return file != kNoFile && GetConsoleMode(handleOf(file), &mode);
}

void writeWide(Console* console, const wchar_t* text, int length)
{
    while (length > 0) {
        DWORD put = 0;
        if (!WriteConsoleW(handleOf(console->output), text, static_cast<DWORD>(length), &put,
                           nullptr) || put == 0) {
            console->failed = true;
            return;
        }
        text += put;
        length -= static_cast<int>(put);
    }
}

// Bytes of a code page shown through the wide console API.
void writeConverted(Console* console, const char* bytes, std::size_t length, UINT codePage)
{
    wchar_t wide[4096];  // a chunk of printExpanded, at most 2048 bytes
    int made = MultiByteToWideChar(codePage, 0, bytes, static_cast<int>(length), wide, 4096);
    writeWide(console, wide, made);
}

// Whether the name's bytes say exactly what its path says.
bool bytesNameThePath(const char* name, const WideText& path)
{
    char back[2 * kWideTextSize];
    BOOL lossy = FALSE;
    int made = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.text, -1, back,
                                   sizeof back, nullptr, &lossy);
    return made > 0 && !lossy && std::strcmp(back, name) == 0;
}

}  // namespace

void openConsole(Console* console)
{
    startReader(&console->input, standardInput(), console->inputBlock, kConsoleBlockSize);
    console->output = standardOutput();
    console->terminal = isConsole(console->output);
    console->display = console->terminal && GetConsoleOutputCP() != kShiftJis
                           ? kDisplayConverted
                           : kDisplayBytes;
    console->converter = nullptr;
    console->failed = false;
}

void closeConsole(Console*) {}

void writeConsole(Console* console, const char* bytes, std::size_t length, bool ownText)
{
    if (console->display == kDisplayConverted)
        writeConverted(console, bytes, length, ownText ? kShiftJis : CP_ACP);
    else if (!writeFile(console->output, bytes, length))
        console->failed = true;
}

void printName(Console* console, const char* name, const char* path)
{
    // A name outside the ANSI code page arrives in its bytes as question marks: a console
    // is shown its real name instead. Pipes and files get the bytes.
    WideText wide;
    if (console->terminal && path != nullptr && widenText(path, CP_UTF8, &wide) &&
        (console->display == kDisplayConverted || !bytesNameThePath(name, wide))) {
        writeWide(console, wide.text, wide.length);
        return;
    }
    printBytes(console, name, std::strlen(name));
}

void pathFromTypedName(const Console* console, const char* typed, char* path, std::size_t size)
{
    WideText wide;
    UINT codePage = isConsole(console->input.file) ? GetConsoleCP() : CP_ACP;
    path[0] = '\0';
    if (widenText(typed, codePage, &wide))
        WideCharToMultiByte(CP_UTF8, 0, wide.text, -1, path, static_cast<int>(size), nullptr,
                            nullptr);
}

long long monotonicMilliseconds() { return static_cast<long long>(GetTickCount64()); }
