#include "platform/console_io.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <strings.h>
#include <unistd.h>

namespace {

constexpr int kShiftJis = 932;
constexpr int kUtf8 = 65001;
constexpr int kOtherCharacterSet = -1;

// The terminal's character set as the locale names it, as a code page.
int terminalCodePage()
{
    const char* previous = std::setlocale(LC_CTYPE, "");
    const char* codeset = previous != nullptr ? nl_langinfo(CODESET) : "";
    const char* const shiftJisNames[] = {"SHIFT_JIS", "SHIFT-JIS", "SJIS", "CP932",
                                         "WINDOWS-31J", "IBM-943"};
    int codePage = kOtherCharacterSet;
    for (const char* name : shiftJisNames)
        if (strcasecmp(codeset, name) == 0) codePage = kShiftJis;
    if (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0) codePage = kUtf8;
    std::setlocale(LC_CTYPE, "C");
    return codePage;
}

void writeConverted(ConsoleOutput* output, const char* bytes, std::size_t length)
{
    char converted[4096];
    char* in = const_cast<char*>(bytes);
    while (length > 0) {
        char* out = converted;
        std::size_t room = sizeof converted;
        std::size_t result = iconv(static_cast<iconv_t>(output->converter), &in, &length,
                                   &out, &room);
        std::size_t made = static_cast<std::size_t>(out - converted);
        if (made > 0 && !writeFile(output->file, converted, made)) output->failed = true;
        if (result == static_cast<std::size_t>(-1) && made == 0) {
            // Not convertible: show the rest as it is rather than lose it.
            if (!writeFile(output->file, in, length)) output->failed = true;
            break;
        }
    }
    iconv(static_cast<iconv_t>(output->converter), nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

void openConsoleOutput(ConsoleOutput* output)
{
    output->file = standardOutput();
    output->terminal = isatty(STDOUT_FILENO) != 0;
    output->display = kDisplayBytes;
    output->converter = nullptr;
    output->failed = false;
    if (output->terminal && terminalCodePage() != kShiftJis) {
        iconv_t converter = iconv_open("UTF-8", "CP932");
        if (converter != reinterpret_cast<iconv_t>(-1)) {
            output->converter = converter;
            output->display = kDisplayConverted;
        }
    }
}

void closeConsoleOutput(ConsoleOutput* output)
{
    if (output->converter != nullptr) iconv_close(static_cast<iconv_t>(output->converter));
    output->converter = nullptr;
}

void writeConsoleOutput(ConsoleOutput* output, const char* bytes, std::size_t length,
                        bool ownText)
{
    if (ownText && output->display == kDisplayConverted)
        writeConverted(output, bytes, length);
    else if (!writeFile(output->file, bytes, length))
        output->failed = true;
}

// A name's bytes are what the terminal shows best: they are what the user typed or has.
bool showNameByPath(ConsoleOutput*, const char*, const char*) { return false; }

int typedCodePage(FileHandle input)
{
    return isatty(static_cast<int>(input)) ? terminalCodePage() : 0;
}

void pathFromTypedName(FileHandle, const char* typed, char* path, std::size_t size)
{
    std::snprintf(path, size, "%s", typed);
}
