#include "console/console.h"

#include <charconv>
#include <cstring>

#include "text/writer.h"

namespace {

constexpr std::size_t kChunk = 1024;

constexpr FixedText kLineEnd = {"\n", u"\r\n"};

// Splits only at LF, which is never part of a double-byte Shift-JIS character, so a
// conversion never sees half a character.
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
        writeConsoleOutput(&console->output, expanded, expandLineEnds(bytes, take, expanded),
                           ownText);
        bytes += take;
        length -= take;
    }
}

}  // namespace

void openConsole(Console* console, const StepSet* steps)
{
    startReader(&console->input, standardInput(), console->inputBlock, kConsoleBlockSize);
    console->steps = steps;
    openConsoleOutput(&console->output);
}

void printText(Console* console, const FixedText& text)
{
    if (!writeWideText(&console->output, text.wide))
        printExpanded(console, text.bytes, std::strlen(text.bytes), true);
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

void printAboutFile(Console* console, const ConsoleText& text, const char* name,
                    const char* path)
{
    printText(console, text.before);
    printName(console, name, path);
    printText(console, text.after);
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
    } else if (!writeReason(&console->output, error.code)) {
        char number[24] = {};
        std::to_chars(number, number + sizeof number - 1, error.code);
        printAbout(console, kReasonCode, number);
    }
    printText(console, kLineEnd);
}
