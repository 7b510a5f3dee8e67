#include "platform/console_io.h"

#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#include <unistd.h>

#include "platform/code_page.h"

namespace {

bool isShiftJisCodeset(const char* codeset)
{
    const char* const names[] = {"SHIFT_JIS", "SHIFT-JIS", "SJIS", "CP932", "WINDOWS-31J", "IBM-943"};
    for (const char* name : names)
        if (strcasecmp(codeset, name) == 0) return true;
    return false;
}

bool isUtf8Codeset(const char* codeset)
{
    return strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0;
}

// The terminal's character set as the locale names it.
TypedForm terminalForm()
{
    const char* previous = std::setlocale(LC_CTYPE, "");
    const char* codeset = previous != nullptr ? nl_langinfo(CODESET) : "";
    TypedForm form = isShiftJisCodeset(codeset) ? kTypedShiftJis
                     : isUtf8Codeset(codeset)   ? kTypedUtf8
                                                : kTypedBytes;
    std::setlocale(LC_CTYPE, "C");
    return form;
}

std::size_t putUtf8(char* out, unsigned unit)
{
    if (unit < 0x80) {
        out[0] = static_cast<char>(unit);
        return 1;
    }
    if (unit < 0x800) {
        out[0] = static_cast<char>(0xC0 | unit >> 6);
        out[1] = static_cast<char>(0x80 | (unit & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | unit >> 12);
    out[1] = static_cast<char>(0x80 | (unit >> 6 & 0x3F));
    out[2] = static_cast<char>(0x80 | (unit & 0x3F));
    return 3;
}

// The character of Shift-JIS text at bytes[*i] as UTF-8 at out, *i moved past it; the
// bytes made.
std::size_t characterToUtf8(const char* bytes, std::size_t length, std::size_t* i, char* out)
{
    auto lead = static_cast<unsigned char>(bytes[*i]);
    const unsigned char pair[2] = {lead, *i + 1 < length ? static_cast<unsigned char>(bytes[*i + 1])
                                                         : static_cast<unsigned char>(0)};
    std::uint16_t unit = lead;
    if (lead >= 0x80) {  // the carried table never fails
        shiftJisUnit(pair, 2, &unit, nullptr);
        if (unit != 0) ++*i;
        else shiftJisUnit(pair, 1, &unit, nullptr);
    }
    ++*i;
    if (unit == 0 && lead != 0) unit = 0xFFFD;
    return putUtf8(out, unit);
}

std::size_t shiftJisToUtf8(const char* bytes, std::size_t length, char* out)
{
    std::size_t made = 0;
    for (std::size_t i = 0; i < length;) made += characterToUtf8(bytes, length, &i, out + made);
    return made;
}

// The program's own texts, always whole characters, as UTF-8 for the terminal.
void writeConverted(ConsoleOutput* output, const char* bytes, std::size_t length)
{
    char converted[3 * 2048];
    std::size_t made = 0;
    for (std::size_t i = 0; i < length;) {
        if (made + 3 > sizeof converted) {
            if (!writeFile(output->file, converted, made, nullptr)) output->failed = true;
            made = 0;
        }
        made += characterToUtf8(bytes, length, &i, converted + made);
    }
    if (made > 0 && !writeFile(output->file, converted, made, nullptr)) output->failed = true;
}

// The Shift-JIS bytes of a UTF-16 unit, by the carried table; 0 where it has none.
unsigned shiftJisOf(unsigned unit)
{
    unsigned char bytes[2] = {};
    std::uint16_t found;
    for (unsigned first = 0x80; first < 0x100; ++first) {
        bytes[0] = static_cast<unsigned char>(first);
        if (shiftJisUnit(bytes, 1, &found, nullptr) && found == unit) return first;
        for (unsigned trail = 0x40; trail < 0xFD; ++trail) {
            bytes[1] = static_cast<unsigned char>(trail);
            if (shiftJisUnit(bytes, 2, &found, nullptr) && found == unit) return first << 8 | trail;
        }
        bytes[1] = 0;
    }
    return 0;
}

// Well-formed UTF-8 of the system's words into Shift-JIS, a '?' for what it lacks.
std::size_t utf8ToShiftJis(const char* text, std::size_t length, char* out)
{
    std::size_t made = 0;
    for (std::size_t i = 0; i < length;) {
        auto lead = static_cast<unsigned char>(text[i]);
        unsigned more = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        unsigned unit = more == 0 ? lead : lead & (0x3Fu >> more);
        for (unsigned k = 1; k <= more && i + k < length; ++k)
            unit = unit << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += more + 1;
        unsigned bytes = unit < 0x80 ? unit : unit < 0x10000 ? shiftJisOf(unit) : 0;
        if (bytes == 0 && unit != 0) bytes = '?';
        if (bytes > 0xFF) out[made++] = static_cast<char>(bytes >> 8);
        out[made++] = static_cast<char>(bytes & 0xFF);
    }
    return made;
}

constexpr std::size_t kReasonSize = 512;

// The system's words for the code in UTF-8: in the run's locale where its character set is
// UTF-8 or Shift-JIS, else in English (the C locale, where the program runs).
std::size_t reasonInUtf8(unsigned long code, char* out)
{
    int number = static_cast<int>(code);
    locale_t run = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    const char* codeset = run != nullptr ? nl_langinfo_l(CODESET, run) : "";
    bool utf8 = isUtf8Codeset(codeset), shiftJis = isShiftJisCodeset(codeset);
    const char* text = utf8 || shiftJis ? strerror_l(number, run) : std::strerror(number);
    std::size_t length = std::strlen(text);
    if (length > kReasonSize) length = kReasonSize;  // a reason is a line
    std::size_t made = shiftJis ? shiftJisToUtf8(text, length, out) : length;
    if (!shiftJis) std::memcpy(out, text, length);
    if (run != nullptr) freelocale(run);
    return made;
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

// A terminal takes bytes: the Shift-JIS ones, converted where it shows UTF-8.
bool writeWideText(ConsoleOutput*, const char16_t*) { return false; }

void writeConsoleOutput(ConsoleOutput* output, const char* bytes, std::size_t length,
                        bool ownText)
{
    if (ownText && output->display == kDisplayConverted)
        writeConverted(output, bytes, length);
    else if (!writeFile(output->file, bytes, length, nullptr))
        output->failed = true;
}

// A name's bytes are what the terminal shows best: they are what the user typed or has.
bool showNameByPath(ConsoleOutput*, const char*, const char*) { return false; }

bool writeReason(ConsoleOutput* output, unsigned long code)
{
    char utf8[3 * kReasonSize];
    std::size_t length = reasonInUtf8(code, utf8);
    if (output->display == kDisplayConverted) {
        if (!writeFile(output->file, utf8, length, nullptr)) output->failed = true;
        return true;
    }
    char shiftJis[3 * kReasonSize];  // never longer than its UTF-8
    if (!writeFile(output->file, shiftJis, utf8ToShiftJis(utf8, length, shiftJis), nullptr))
        output->failed = true;
    return true;
}

TypedForm typedForm(FileHandle input)
{
    return isatty(static_cast<int>(input)) ? terminalForm() : kTypedBytes;
}

NameOutcome nameFromTyped(FileHandle, const char* typed, std::size_t length, char* name,
                          std::size_t nameSize, char* path, std::size_t pathSize, SystemError*)
{
    if (length >= nameSize || length >= pathSize) return kNameRefused;
    std::memcpy(name, typed, length);
    std::memcpy(path, typed, length);
    name[length] = path[length] = '\0';
    return kNameTaken;
}
