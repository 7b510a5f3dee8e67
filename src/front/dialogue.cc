#include "front/dialogue.h"

#include <charconv>
#include <cstring>

void echoDroppedNames(Console* console, int argumentCount, char** arguments, char** paths)
{
    for (int i = 1; i < argumentCount; ++i)
        printAboutFile(console, kEchoLine, arguments[i], paths[i]);
}

void showUsageAndWait(Console* console)
{
    printText(console, kUsageText);
    waitForEnter(console);
}

void waitForEnter(Console* console)
{
    char line[kPauseLineSize];
    readConsoleLine(console, line, sizeof line);
}

ConsoleLine readConsoleLine(Console* console, char* buffer, std::size_t size)
{
    ConsoleLine line{false, 0};
    const char* data;
    std::size_t length;
    bool complete = false;
    while (!complete && nextLineStretch(&console->input, &data, &length, &complete)) {
        line.read = true;
        if (line.length < size - 1) {
            std::size_t room = size - 1 - line.length;
            std::memcpy(buffer + line.length, data, length < room ? length : room);
        }
        line.length += length;
    }
    buffer[line.length < size - 1 ? line.length : size - 1] = '\0';
    return line;
}

bool askDelimiter(Console* console, const TextTarget& target, JoinSettings* settings)
{
    char count[24] = {};
    std::to_chars(count, count + sizeof count - 1, kMaxDelimiterBytes);
    printAbout(console, kDelimiterQuestion, count);
    char line[kConsoleLineSize] = {};
    for (;;) {
        ConsoleLine typed = readConsoleLine(console, line, sizeof line);
        if (!typed.read) return false;
        if (typed.length <= kMaxDelimiterBytes &&
            convertTyped(target, typedCodePage(console->input.file), line, typed.length,
                         settings->delimiter, &settings->delimiterLength)) {
            settings->delimiter[settings->delimiterLength] = '\0';
            return true;
        }
    }
}

bool askOutputName(Console* console, JoinSettings* settings)
{
    printText(console, kOutputNameQuestion);
    char line[kConsoleLineSize] = {};
    for (;;) {
        ConsoleLine typed = readConsoleLine(console, line, sizeof line);
        if (!typed.read) return false;
        // A name must leave room for the suffix, and a NUL would cut the suffix off.
        bool fits = typed.length + kOutputSuffixLength < sizeof line;
        if (typed.length > 0 && fits && std::memchr(line, '\0', typed.length) == nullptr) {
            std::memcpy(settings->outputName, line, typed.length);
            std::memcpy(settings->outputName + typed.length, kOutputSuffix,
                        kOutputSuffixLength + 1);
            return true;
        }
    }
}
