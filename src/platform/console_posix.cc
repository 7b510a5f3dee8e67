#include "common/console.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <time.h>
#include <unistd.h>

namespace {

bool terminalShowsShiftJis()
{
    const char* previous = std::setlocale(LC_CTYPE, "");
    const char* codeset = previous != nullptr ? nl_langinfo(CODESET) : "";
    const char* const shiftJisNames[] = {"SHIFT_JIS", "SHIFT-JIS", "SJIS", "CP932",
                                         "WINDOWS-31J", "IBM-943"};
    bool found = false;
    for (const char* name : shiftJisNames)
        if (strcasecmp(codeset, name) == 0) found = true;
    std::setlocale(LC_CTYPE, "C");
    return found;
}

void writeConverted(Console* console, const char* bytes, std::size_t length)
{
    char converted[4096];
    char* in = const_cast<char*>(bytes);
    while (length > 0) {
        char* out = converted;
        std::size_t room = sizeof converted;
        std::size_t result = iconv(static_cast<iconv_t>(console->converter), &in, &length,
                                   &out, &room);
        std::size_t made = static_cast<std::size_t>(out - converted);
        if (made > 0 && !writeFile(console->output, converted, made)) console->failed = true;
        if (result == static_cast<std::size_t>(-1) && made == 0) {
            // Not convertible: show the rest as it is rather than lose it.
            if (!writeFile(console->output, in, length)) console->failed = true;
            break;
        }
    }
    iconv(static_cast<iconv_t>(console->converter), nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

void openConsole(Console* console)
{
    startReader(&console->input, standardInput(), console->inputBlock, kConsoleBlockSize);
    console->output = standardOutput();
    console->terminal = isatty(STDOUT_FILENO) != 0;
    console->display = kDisplayBytes;
    console->converter = nullptr;
    console->failed = false;
    if (console->terminal && !terminalShowsShiftJis()) {
        iconv_t converter = iconv_open("UTF-8", "CP932");
        if (converter != reinterpret_cast<iconv_t>(-1)) {
            console->converter = converter;
            console->display = kDisplayConverted;
        }
    }
}

void closeConsole(Console* console)
{
    if (console->converter != nullptr) iconv_close(static_cast<iconv_t>(console->converter));
    console->converter = nullptr;
}

void writeConsole(Console* console, const char* bytes, std::size_t length, bool ownText)
{
    if (ownText && console->display == kDisplayConverted)
        writeConverted(console, bytes, length);
    else if (!writeFile(console->output, bytes, length))
        console->failed = true;
}

void printName(Console* console, const char* name, const char*)
{
    printBytes(console, name, std::strlen(name));
}

void pathFromTypedName(const Console*, const char* typed, char* path, std::size_t size)
{
    std::snprintf(path, size, "%s", typed);
}

long long monotonicMilliseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
