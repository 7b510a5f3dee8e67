#include "platform/console_io.h"

#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <strings.h>
#include <unistd.h>

#include "platform/code_page.h"

namespace {

// The terminal's character set as the locale names it.
TypedForm terminalForm()
{
    const char* previous = std::setlocale(LC_CTYPE, "");
    const char* codeset = previous != nullptr ? nl_langinfo(CODESET) : "";
    const char* const shiftJisNames[] = {"SHIFT_JIS", "SHIFT-JIS", "SJIS", "CP932",
                                         "WINDOWS-31J", "IBM-943"};
    TypedForm form = kTypedBytes;
    for (const char* name : shiftJisNames)
        if (strcasecmp(codeset, name) == 0) form = kTypedShiftJis;
    if (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0) form = kTypedUtf8;
    std::setlocale(LC_CTYPE, "C");
    return form;
}

// The program's own texts, always whole characters, as UTF-8 for the terminal.
void writeConverted(ConsoleOutput* output, const char* bytes, std::size_t length)
{
    char converted[3 * 2048];
    std::size_t made = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (made + 3 > sizeof converted) {
            if (!writeFile(output->file, converted, made)) output->failed = true;
            made = 0;
        }
        auto lead = static_cast<unsigned char>(bytes[i]);
        const unsigned char pair[2] = {lead, i + 1 < length ? static_cast<unsigned char>(bytes[i + 1])
                                                            : static_cast<unsigned char>(0)};
        std::uint16_t unit = lead;
        if (lead >= 0x80) {  // the carried table never fails
            shiftJisUnit(pair, 2, &unit);
            if (unit != 0) ++i;
            else shiftJisUnit(pair, 1, &unit);
        }
        if (unit == 0 && lead != 0) unit = 0xFFFD;
        if (unit < 0x80) {
            converted[made++] = static_cast<char>(unit);
        } else if (unit < 0x800) {
            converted[made++] = static_cast<char>(0xC0 | unit >> 6);
            converted[made++] = static_cast<char>(0x80 | (unit & 0x3F));
        } else {
            converted[made++] = static_cast<char>(0xE0 | unit >> 12);
            converted[made++] = static_cast<char>(0x80 | (unit >> 6 & 0x3F));
            converted[made++] = static_cast<char>(0x80 | (unit & 0x3F));
        }
    }
    if (made > 0 && !writeFile(output->file, converted, made)) output->failed = true;
}

}  // namespace

void openConsoleOutput(ConsoleOutput* output)
{
    output->file = standardOutput();
    output->terminal = isatty(STDOUT_FILENO) != 0;
    output->display = output->terminal && terminalForm() != kTypedShiftJis ? kDisplayConverted
                                                                           : kDisplayBytes;
    output->failed = false;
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

TypedForm typedForm(FileHandle input)
{
    return isatty(static_cast<int>(input)) ? terminalForm() : kTypedBytes;
}

NameOutcome nameFromTyped(FileHandle, const char* typed, std::size_t length, char* name,
                          std::size_t nameSize, char* path, std::size_t pathSize)
{
    if (length >= nameSize || length >= pathSize) return kNameRefused;
    std::memcpy(name, typed, length);
    std::memcpy(path, typed, length);
    name[length] = path[length] = '\0';
    return kNameTaken;
}
