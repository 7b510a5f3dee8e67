#include "platform/console_io.h"

#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#include <unistd.h>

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
    // The codeset is compared before this, since a later setlocale may overwrite the string
    // nl_langinfo returned.
    std::setlocale(LC_CTYPE, "C");
    return form;
}

}  // namespace

void openConsoleOutput(ConsoleOutput* output, FileHandle file)
{
    output->file = file;
    output->terminal = isatty(static_cast<int>(file)) != 0;
    output->display = output->terminal && terminalForm() != kTypedShiftJis ? kDisplayUtf8 : kDisplayBytes;
    output->failed = false;
}

// A terminal takes bytes.
bool writeWideText(ConsoleOutput*, const char16_t*, std::size_t) { return false; }

void writeConsoleOutput(ConsoleOutput* output, const char* bytes, std::size_t length)
{
    if (!writeFile(output->file, bytes, length, nullptr)) output->failed = true;
}

// A name's bytes are what the terminal shows best: they are what the user typed or has.
bool showNameByPath(ConsoleOutput*, const char*, const char*) { return false; }

// In the run's locale where its character set is UTF-8 or Shift-JIS, else in English (the C
// locale, where the program runs), which is ASCII.
bool systemWords(unsigned long code, SystemWords* words)
{
    int number = static_cast<int>(code);
    locale_t run = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    const char* codeset = run != nullptr ? nl_langinfo_l(CODESET, run) : "";
    bool utf8 = isUtf8Codeset(codeset), shiftJis = isShiftJisCodeset(codeset);
    const char* text = utf8 || shiftJis ? strerror_l(number, run) : std::strerror(number);
    std::size_t length = std::strlen(text);
    if (length > sizeof words->bytes) length = sizeof words->bytes;
    std::memcpy(words->bytes, text, length);
    words->length = length;
    words->form = shiftJis ? kWordsShiftJis : kWordsUtf8;
    if (run != nullptr) freelocale(run);
    return true;
}

TypedForm typedForm(FileHandle input)
{
    return isatty(static_cast<int>(input)) ? terminalForm() : kTypedBytes;
}

NameOutcome nameFromTyped(FileHandle, const char* typed, std::size_t length, char* name,
                          std::size_t nameSize, char* path, std::size_t pathSize, SystemError*)
{
    // Equal lengths are refused too, to leave room for the final null: a nameSize of 256 takes 255
    // bytes. Neither buffer is touched on refusal.
    if (length >= nameSize || length >= pathSize) return kNameRefused;
    std::memcpy(name, typed, length);
    std::memcpy(path, typed, length);
    name[length] = path[length] = '\0';
    return kNameTaken;
}
