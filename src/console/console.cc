#include "console/console.h"

#include <charconv>
#include <cstring>
#include <string>

#include "platform/code_page.h"
#include "text/utf8.h"
#include "text/writer.h"

namespace {

constexpr std::size_t kChunk = 1024;

constexpr FixedText kLineEnd = {"\n", u"\r\n"};

// Splits only at LF where it is the program's own text, as LF is never part of a
// double-byte Shift-JIS character, so that a write never cuts one.
void printExpanded(Console* console, const char* bytes, std::size_t length, bool ownText)
{
    char expanded[2 * kChunk];
    while (length > 0) {
        std::size_t take = length;
        if (take > kChunk) {
            take = kChunk;
            while (ownText && take > 1 && bytes[take - 1] != '\n') --take;
            if (take == 1) take = kChunk;
        }
        writeConsoleOutput(&console->output, expanded, expandLineEnds(bytes, take, expanded));
        bytes += take;
        length -= take;
    }
}

// UTF-16 units as UTF-8: at most 3 bytes a unit, a pair of them 4.
std::size_t unitsToUtf8(const char16_t* units, std::size_t count, char* out)
{
    char* start = out;
    for (std::size_t i = 0; i < count; ++i) {
        char32_t c = units[i];
        bool paired = c >= kHighHalf && c < kLowHalf && i + 1 < count && isLowSurrogate(units[i + 1]);
        if (paired) c = 0x10000 + ((c - kHighHalf) << 10) + (units[++i] - kLowHalf);
        else if (isSurrogate(c)) c = kReplacement;
        out = putUtf8(out, c);
    }
    return static_cast<std::size_t>(out - start);
}

// Text in UTF-16 units, CR LF line ends and all, shown in the console's form: characters,
// UTF-8, or Shift-JIS with '?' for what it lacks. Cut between characters only.
void printUnits(Console* console, const char16_t* units, std::size_t count)
{
    ConsoleOutput* output = &console->output;
    if (writeWideText(output, units, count)) return;
    char bytes[3 * kChunk];
    while (count > 0) {
        std::size_t take = count < kChunk ? count : kChunk;
        if (take < count && isHighSurrogate(units[take - 1])) --take;
        std::size_t made = output->display == kDisplayUtf8 ? unitsToUtf8(units, take, bytes)
                                                           : unitsToShiftJis(units, take, bytes);
        writeConsoleOutput(output, bytes, made);
        units += take;
        count -= take;
    }
}

// The system's words as UTF-16 units, from the form the system gave them in; the units made.
std::size_t wordsToUnits(const SystemWords& words, char16_t* units)
{
    if (words.form == kWordsUtf16) {
        std::memcpy(units, words.bytes, words.length);
        return words.length / sizeof(char16_t);
    }
    auto bytes = reinterpret_cast<const unsigned char*>(words.bytes);
    std::size_t made = 0;
    for (std::size_t i = 0; i < words.length;) {
        char32_t c = kReplacement;
        if (words.form == kWordsUtf8) {
            // What is not UTF-8 (a sequence cut off at the end, too) is one U+FFFD a part.
            int bad = 1;
            int taken = utf8Sequence(bytes + i, words.length - i, &bad, &c);
            if (taken <= 0) c = kReplacement;
            i += static_cast<std::size_t>(taken > 0 ? taken : taken == 0 ? bad : static_cast<int>(words.length - i));
        } else {
            // A lead byte whose pair maps takes both; the carried table or the system's
            // converter, which the words came from, knows each.
            std::uint16_t unit = 0;
            int taken = isShiftJisLead(bytes[i]) && i + 1 < words.length ? 2 : 1;
            shiftJisUnit(bytes + i, taken, &unit, nullptr);
            if (unit == 0 && taken == 2) shiftJisUnit(bytes + i, taken = 1, &unit, nullptr);
            c = unit != 0 || bytes[i] == 0 ? unit : kReplacement;
            i += static_cast<std::size_t>(taken);
        }
        if (c >= 0x10000) {
            units[made++] = static_cast<char16_t>(kHighHalf + ((c - 0x10000) >> 10));
            units[made++] = static_cast<char16_t>(kLowHalf + ((c - 0x10000) & 0x3FF));
        } else {
            units[made++] = static_cast<char16_t>(c);
        }
    }
    return made;
}

}  // namespace

void openConsole(Console* console, const StepSet* steps)
{
    startReader(&console->input, standardInput(), console->inputBlock, kConsoleBlockSize);
    console->steps = steps;
    openConsoleOutput(&console->output, standardOutput());
}

void printToStandardError(Console* console) { openConsoleOutput(&console->output, standardError()); }

void printText(Console* console, const FixedText& text)
{
    if (console->output.display == kDisplayBytes)
        printExpanded(console, text.bytes, std::strlen(text.bytes), true);
    else
        printUnits(console, text.wide, std::char_traits<char16_t>::length(text.wide));
}

void printBytes(Console* console, const char* bytes, std::size_t length)
{
    printExpanded(console, bytes, length, false);
}

void printName(Console* console, const char* name, const char* path)
{
    if (!showNameByPath(&console->output, name, path)) printBytes(console, name, std::strlen(name));
}

void printAbout(Console* console, const ConsoleText& text, const char* insert)
{
    printText(console, text.before);
    printBytes(console, insert, std::strlen(insert));
    printText(console, text.after);
}

void printAboutNumber(Console* console, const ConsoleText& text, unsigned long long number)
{
    char digits[24] = {};
    std::to_chars(digits, digits + sizeof digits - 1, number);
    printAbout(console, text, digits);
}

void printAboutFile(Console* console, const ConsoleText& text, const char* name,
                    const char* path)
{
    printText(console, text.before);
    printName(console, name, path);
    printText(console, text.after);
}

bool printWords(Console* console, unsigned long code)
{
    SystemWords words;
    if (!systemWords(code, &words)) return false;
    char16_t units[kWordsSize];  // a byte's unit, or a pair for four bytes
    printUnits(console, units, wordsToUnits(words, units));
    return true;
}

void printReason(Console* console, const SystemError& error, const char* name, const char* path)
{
    if (!holdsReason(error)) return;
    if (name != nullptr)
        printAboutFile(console, kInputReason, name, path);
    else
        printText(console, kReason);
    if (error.finding == kFoundAFolder) {
        printText(console, kReasonFolder);
    } else if (error.finding == kFoundNoPlainFile) {
        printText(console, kReasonNoPlainFile);
    } else if (!printWords(console, error.code)) {
        printAboutNumber(console, kReasonCode, error.code);
    }
    printText(console, kLineEnd);
}
